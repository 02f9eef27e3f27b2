#include <gtest/gtest.h>

#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

class Guide : public BattleTest {
protected:
    eng::Node* overlay() { return hub->guideNode.get(); }
    void pressTalkButton() { hub->guideTalkButton->getComponent<eng::Button>()->onClick.invoke(); }
    void pressHighlight() { hub->guideButton->getComponent<eng::Button>()->onClick.invoke(); }
};

TEST_F(Guide, TheTalkButtonLeadsThroughTheChainAndItsEndReleasesEveryPause) {
    hub->changePause(1);
    hub->changePause(1);
    hub->goGuide(300);
    EXPECT_TRUE(overlay()->activeSelf());
    EXPECT_EQ(hub->guideTalkText->text, hub->getLocalString("guideTalkText300"));
    for (int step : {301, 302, 303}) {
        pressTalkButton();
        EXPECT_EQ(hub->guideNow(), step);
    }
    pressTalkButton();  // 303 ends the chain
    EXPECT_FALSE(overlay()->activeSelf());
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 1);
}

// A step without a talk button moves on when the highlighted control itself is pressed.
TEST_F(Guide, AHighlightedControlIsPressedThroughTheHighlight) {
    sc->UIParent->setActive(true);
    int presses = 0;
    sc->UIParent->find("rightButton")->getComponent<eng::Button>()->addListener([&] { ++presses; });
    hub->goGuide(102);
    ASSERT_EQ(hub->getLocalString("guideTalkButtonText102") == "0", !hub->guideTalkButton->activeSelf());
    hub->goGuide(104);  // the start button, pressed through the highlight
    EXPECT_FALSE(hub->guideTalkButton->activeSelf());
    EXPECT_TRUE(hub->guideButton->getComponent<eng::Button>()->interactable);
    game->store().save("haveSaveData", false);
    pressHighlight();
    EXPECT_FALSE(overlay()->activeSelf());  // 104 ends its chain
    // and the start button opened the way into a new run
    EXPECT_NE(sc->UIParent->child("chooseStartSkillNode"), nullptr);
    EXPECT_EQ(presses, 0);
}

TEST_F(Guide, ProgressStepsRecordTheTutorial) {
    for (const auto& [step, recorded] : {std::pair{502, 2}, std::pair{609, 3}}) {
        sc->guideStep = 1;
        hub->goGuide(step);
        pressTalkButton();
        EXPECT_EQ(sc->guideStep, recorded);
        EXPECT_EQ(game->store().load<std::int32_t>("guideStep"), recorded);
    }
}

}  // namespace
