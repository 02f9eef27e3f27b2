#include <gtest/gtest.h>

#include "engine/ui/widgets.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

class Home : public BattleTest {
protected:
    eng::Node* ui() { return sc->UIParent.get(); }
    eng::Node* battle() {
        eng::Node* parent = scene().find("gameParent");
        return parent->childCount() ? parent->child(std::size_t{0}) : nullptr;
    }
    void press(const char* path) {
        eng::Node* n = ui()->find(path);
        ASSERT_NE(n, nullptr) << path;
        n->getComponent<eng::Button>()->onClick.invoke();
    }
    // A new run passes the start-skill screen: "start" there, without cards.
    void pressStartOnTheStartSkillScreen() { press("chooseStartSkillNode/panel/start"); }
};

// Without a saved run the start button opens the start-skill screen, whose "start" fades to
// black and starts a new run behind the fade.
TEST_F(Home, TheStartButtonStartsARunBehindTheFade) {
    ui()->setActive(true);
    press("startButton");
    frames(40);
    EXPECT_EQ(battle(), nullptr);
    pressStartOnTheStartSkillScreen();
    frames(29);
    EXPECT_EQ(battle(), nullptr);
    frames(1);
    ASSERT_NE(battle(), nullptr);
    EXPECT_FALSE(sc->node().activeSelf());  // the home screen sleeps during the battle
    EXPECT_FALSE(ui()->activeSelf());
    EXPECT_TRUE(scene().find("seat")->activeSelf());
}

// With a saved run the player is asked; "no" starts afresh and forgets the saved run.
TEST_F(Home, ASavedRunIsOfferedFirst) {
    ui()->setActive(true);
    game->store().save("haveSaveData", true);
    press("startButton");
    eng::Node* ask = ui()->child("askNode");
    ASSERT_NE(ask, nullptr);
    ask->find("no")->getComponent<eng::Button>()->onClick.invoke();
    EXPECT_FALSE(game->store().load<bool>("haveSaveData"));  // the old run is forgotten
    pressStartOnTheStartSkillScreen();
    frames(31);
    ASSERT_NE(battle(), nullptr);
    EXPECT_EQ(battle()->getComponent<game::gameControl>()->waveNum, 1);
    EXPECT_TRUE(game->store().load<bool>("haveSaveData"));  // and the new one saved at its first wave
    EXPECT_EQ(game->store().load<std::int32_t>("waveNum"), 0);
}

TEST_F(Home, TheArrowsSwitchBetweenStoryAndEndless) {
    ui()->setActive(true);
    sc->changeGameMode(true);
    EXPECT_FALSE(ui()->child("leftButton")->activeSelf());
    EXPECT_TRUE(ui()->child("rightButton")->activeSelf());
    press("rightButton");
    EXPECT_EQ(sc->gameMode, 1);
    EXPECT_TRUE(ui()->child("leftButton")->activeSelf());
    EXPECT_FALSE(ui()->child("hardButton")->activeSelf());
    EXPECT_TRUE(ui()->child("endlessTips")->activeSelf());
    press("leftButton");
    EXPECT_EQ(sc->gameMode, 0);
    EXPECT_TRUE(ui()->child("hardButton")->activeSelf());
}

// After the introductory battle the god and the soldier speak, and the tutorial begins.
TEST_F(Home, TheIntroductoryBattleLeadsIntoTheTutorial) {
    sc->guideStep = 0;
    auto& intro = start(0);
    scene().destroy(intro.node());
    sc->resetStart(false);
    eng::Node* talk = sc->talkNode.get();
    ASSERT_TRUE(talk->activeSelf());
    for (int line = 0; line < 2; ++line) talk->child("next")->getComponent<eng::Button>()->onClick.invoke();
    EXPECT_EQ(sc->guideStep, 1);
    EXPECT_EQ(game->store().load<std::int32_t>("guideStep"), 1);
    EXPECT_TRUE(ui()->activeSelf());
    EXPECT_FALSE(scene().find("seat")->activeSelf());
}

}  // namespace
