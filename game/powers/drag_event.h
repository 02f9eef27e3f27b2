// The knob of the on-screen stick: it follows the finger inside its pad and springs back to
// the pad's centre on release. The battle reads its anchored position to aim.
#pragma once

#include "engine/scene/component.h"
#include "engine/ui/pointer.h"

namespace game {

class dragEvent : public eng::Component, public eng::PointerHandler {
public:
    static constexpr const char* kTypeName = "dragEvent";

    unsigned pointerEvents() const override {
        return eng::pointer_events::dragging | eng::pointer_events::immediateDrag;
    }
    void onDrag(eng::PointerEventData& e) override;
    void onEndDrag(eng::PointerEventData& e) override;
};

}  // namespace game
