#include <gtest/gtest.h>

#include <string>

#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"
#include "game/powers/button_event.h"

namespace {

// A button with the press widget, in a real scene at 60 frames a second. Pointer events and
// the click are sent in the order the event system sends them: up first, then the click.
class ButtonEvent : public ::testing::Test {
protected:
    eng::Scene scene{1};
    eng::Node& node = scene.createNode("button");
    eng::Button& button = node.addComponent<eng::Button>();
    game::buttonEvent& press = node.addComponent<game::buttonEvent>();
    std::string log;

    void setUp(bool inBattle, float longTime) {
        press.initButton(
            inBattle, longTime, [this] { log += "tap "; }, [this] { log += "long "; }, [this] { log += "end "; }, true);
    }
    void hold(float seconds, bool clicked = true) {
        eng::PointerEventData e;
        press.onPointerDown(e);
        for (int f = 0; f < static_cast<int>(seconds * 60 + 0.5f); ++f) scene.frame(1.0f / 60);
        press.onPointerUp(e);
        if (clicked) button.onClick.invoke();
    }
};

TEST_F(ButtonEvent, PressesReadAsTapOrLongPress) {
    struct Case {
        const char* what;
        bool inBattle;
        float longTime, held;
        bool clicked;
        const char* heard;
    };
    const Case cases[] = {
        {"short press in battle", true, 0.5f, 0.3f, true, "tap "},
        {"long press in battle", true, 0.5f, 0.6f, true, "long end "},
        {"slid off before the click", true, 0.5f, 0.3f, false, ""},
        {"outside battle every press is long", false, 0.5f, 0.1f, true, "long end "},
        {"outside battle, held", false, 0, 2, true, "long end "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        setUp(c.inBattle, c.longTime);
        hold(c.held, c.clicked);
        EXPECT_EQ(log, c.heard);
    }
}

TEST_F(ButtonEvent, AStoredTapIsDroppedAtTheNextPress) {
    setUp(true, 0.5f);
    hold(0.2f, false);  // released over nothing: the tap waits for a click that never comes
    log.clear();
    hold(0.6f);  // the next press is long: no stale tap with it
    EXPECT_EQ(log, "long end ");
}

TEST_F(ButtonEvent, TheLongPressWaitsForScaledTime) {
    setUp(true, 0.5f);
    scene.clock().setTimeScale(0.1f);  // the aiming slow-down
    eng::PointerEventData e;
    press.onPointerDown(e);
    for (int f = 0; f < 299; ++f) scene.frame(1.0f / 60);
    EXPECT_EQ(log, "");
    scene.frame(1.0f / 60);
    EXPECT_EQ(log, "long ");
}

TEST_F(ButtonEvent, SettingUpAgainReplacesTheListener) {
    setUp(true, 0.5f);
    setUp(true, 0.5f);
    hold(0.1f);
    EXPECT_EQ(log, "tap ");  // one listener, not two
}

}  // namespace
