/*
 * Tells a tap from a long press by a countdown and leaves the tap to the button's click listener.
 * In battle onPointerDown() starts longCheckCount, update() runs it down, and onPointerUp() reads
 * what is left: above zero, the tap is stored in buttonFunction. The click must therefore come
 * after the release. Long actions run directly and leave buttonFunction doing nothing.
 */
#include "game/powers/button_event.h"

#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"

namespace game {

void buttonEvent::fields(eng::FieldVisitor& f) {
    f("inBattle", inBattle);
    f("longCheckTime", longCheckTime);
    f("battleChangeLongTouch", battleChangeLongTouch);
    f("longCheckCount", longCheckCount);
}

void buttonEvent::initButton(bool battle, float longTime, call touchcall, call longTouch, call longTouchEnd,
                             bool changeLongTouch) {
    inBattle = battle;
    longCheckTime = longTime;
    touchCall = std::move(touchcall);
    longTouchCall = std::move(longTouch);
    longTouchEndCall = std::move(longTouchEnd);
    battleChangeLongTouch = changeLongTouch;
    buttonFunction = [] {};
    longCheckCount = 0;
    if (auto* button = node().getComponent<eng::Button>()) {
        // Without this, a second set-up would add another listener and one click would run the
        // action twice.
        button->removeAllListeners();
        // The listener holds a handle, so a click after this component is gone does nothing.
        eng::Handle<buttonEvent> self = handleAs<buttonEvent>();
        button->addListener([self] {
            // A copy: the action may set the button up anew.
            if (self) run(call(self->buttonFunction));
        });
    }
}

void buttonEvent::onPointerDown(eng::PointerEventData&) {
    buttonFunction = [] {};
    if (!inBattle && battleChangeLongTouch) {
        run(longTouchCall);
    } else {
        longCheckCount = longCheckTime;
    }
}

void buttonEvent::onPointerUp(eng::PointerEventData&) {
    if (!inBattle && battleChangeLongTouch) {
        run(longTouchEndCall);
        buttonFunction = [] {};
        return;
    }
    if (longCheckCount > 0) {  // released before it became a long press
        longCheckCount = 0;
        buttonFunction = touchCall ? touchCall : call([] {});
    } else {
        run(longTouchEndCall);
        buttonFunction = [] {};
    }
}

void buttonEvent::update() {
    if (longCheckCount <= 0) return;
    longCheckCount -= scene().clock().deltaTime();
    // The same float tolerance as the engine's waits: 0.5 s at 60 fps is 30 frames.
    if (longCheckCount <= 1e-6f && inBattle) {
        // Zero stops update() from repeating the long action next frame and tells onPointerUp()
        // the press was long.
        longCheckCount = 0;
        run(longTouchCall);
        buttonFunction = [] {};
    }
}

}  // namespace game
