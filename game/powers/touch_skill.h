// The full-screen touch layer over the battlefield: while a finger is down it carries the
// aiming preview of an armed hand skill, and on release it tells the battle where the touch
// ended (an attack, or the armed skill's shot).
#pragma once

#include <functional>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/ui/pointer.h"

namespace game {

class gameControl;

class touchSkill : public eng::Component, public eng::PointerHandler {
public:
    static constexpr const char* kTypeName = "touchSkill";
    using call = std::function<void(eng::Vec2)>;

    // The battle above this layer unless the scene names one.
    gameControl* gc = nullptr;
    call touchCall;

    void created() override;

    unsigned pointerEvents() const override {
        return eng::pointer_events::down | eng::pointer_events::up | eng::pointer_events::dragging;
    }
    void onPointerDown(eng::PointerEventData& e) override;
    void onBeginDrag(eng::PointerEventData&) override {}
    void onDrag(eng::PointerEventData& e) override;
    void onPointerUp(eng::PointerEventData& e) override;

private:
    // The world point under a screen point, `depth` in front of the camera.
    eng::Vec2 worldAt(eng::Vec2 screen, float depth) const;
    void movePreview(eng::Vec2 screen) const;
};

}  // namespace game
