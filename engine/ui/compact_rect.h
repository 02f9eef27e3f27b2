// A node's layout in the phone arrangement (InterfaceScale::compact): on a compact canvas the
// node is laid out with these members instead of its own `rect`, in the same canvas units
// (only kCompactReferenceHeight of them high). Every member must be given: they replace the
// node's rectangle whole. On a desktop canvas it does nothing, so the 1280x720 layout stays
// exactly as its template says.
#pragma once

#include "engine/scene/component.h"
#include "engine/scene/node.h"

namespace eng {

class CompactRect : public Component {
public:
    static constexpr const char* kTypeName = "CompactRect";

    RectLayout layout{};

    void fields(FieldVisitor& f) override;
};

// The layout a canvas uses for the node: its CompactRect's when compact and it has one.
const RectLayout& rectLayoutFor(const Node& n, bool compact);
// The same, to change (a scroll view moves its content in the layout in force).
RectLayout& rectLayoutFor(Node& n, bool compact);

}  // namespace eng
