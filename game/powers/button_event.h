// Splits a press on a button into a tap, a long press and the end of a long press. In battle a
// short press taps on release and a held press runs the long action while held; outside battle
// (with battleChangeLongTouch) every press shows the long action for as long as it is held.
#pragma once

#include <functional>

#include "engine/scene/component.h"
#include "engine/ui/pointer.h"

namespace game {

class buttonEvent : public eng::Component, public eng::PointerHandler {
public:
    static constexpr const char* kTypeName = "buttonEvent";
    using call = std::function<void()>;

    bool inBattle = false;
    call touchCall;
    call longTouchCall;
    call longTouchEndCall;
    float longCheckTime = 0;
    bool battleChangeLongTouch = true;
    call buttonFunction = [] {};
    float longCheckCount = 0;

    void fields(eng::FieldVisitor& f) override;

    // Replaces the whole set-up, including the listener on the node's button.
    void initButton(bool battle, float longTime, call touchcall, call longTouch, call longTouchEnd,
                    bool changeLongTouch);

    unsigned pointerEvents() const override { return eng::pointer_events::down | eng::pointer_events::up; }
    void onPointerDown(eng::PointerEventData& e) override;
    void onPointerUp(eng::PointerEventData& e) override;
    void update() override;

private:
    static void run(const call& c) {
        if (c) c();
    }
};

}  // namespace game
