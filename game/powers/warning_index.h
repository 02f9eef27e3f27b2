// Left on a unit that a warning marker tinted: where the marker keeps the unit's own colours.
#pragma once

#include "engine/scene/component.h"

namespace game {

class warningIndex : public eng::Component {
public:
    static constexpr const char* kTypeName = "warningIndex";

    int index = 0;

    void fields(eng::FieldVisitor& f) override;
};

}  // namespace game
