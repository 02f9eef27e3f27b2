#include "game/powers/drag_event.h"

#include <algorithm>

#include "engine/scene/node.h"
#include "engine/ui/canvas.h"

namespace game {

void dragEvent::onDrag(eng::PointerEventData& e) {
    eng::Node* pad = node().parent();
    if (!pad || !pad->hasRect() || !node().hasRect()) return;
    // The pointer in the pad's own space is the knob's offset from the pad's centre.
    const auto* canvas = pad->getComponentInParent<eng::Canvas>();
    const eng::UiPlacement* at = canvas ? canvas->placementOf(*pad) : nullptr;
    if (!at) return;
    const eng::Vec2 local =
        at->toCanvas.inverse().apply(canvas->screenToCanvas(e.position)) - at->rect.center();
    const eng::Vec2 half = pad->rect().size * 0.5f;
    node().setAnchoredPosition(
        {std::clamp(local.x, -half.x, half.x), std::clamp(local.y, -half.y, half.y)});
}

void dragEvent::onEndDrag(eng::PointerEventData&) {
    node().setAnchoredPosition({0, 0});
}

}  // namespace game
