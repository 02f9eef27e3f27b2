/*
 * Picks the layout in force for a node: an enabled CompactRect wins on a compact canvas, otherwise
 * the node's own rectangle. Both overloads apply the same test, so a write lands in the layout
 * that is read.
 */
#include "engine/ui/compact_rect.h"

#include "engine/scene/fields.h"

namespace eng {

void CompactRect::fields(FieldVisitor& f) {
    f("anchorMin", layout.anchorMin);
    f("anchorMax", layout.anchorMax);
    f("pivot", layout.pivot);
    f("anchoredPosition", layout.anchoredPosition);
    f("size", layout.size);
}

const RectLayout& rectLayoutFor(const Node& n, bool compact) {
    if (compact)
        if (const auto* c = n.getComponent<CompactRect>(); c && c->enabled()) return c->layout;
    return n.rect();
}

RectLayout& rectLayoutFor(Node& n, bool compact) {
    if (compact)
        if (auto* c = n.getComponent<CompactRect>(); c && c->enabled()) return c->layout;
    return n.rect();
}

}  // namespace eng
