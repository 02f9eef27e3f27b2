#include <gtest/gtest.h>

#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"
#include "support/taps.h"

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

// A first launch looks at the introductory battle close up, at half the home's height: the
// whole statue stands in the picture above the soldier's talk box. When the battle is over the
// home screen has its own view back.
TEST(FirstLaunch, TheIntroductoryBattleIsSeenCloseUpWithTheWholeStatue) {
    test::TempDir dir;
    app::Options o;
    o.headless = true;
    o.seed = 7;
    o.dataDir = (dir.path() / "data").string();
    app::App game(o);
    ASSERT_TRUE(game.init());
    auto* camera = game.scene().service<eng::Camera>();
    const eng::Camera home = *camera;
    auto frames = [&game](int n) {
        for (int i = 0; i < n; ++i) game.frame(app::App::kHeadlessFrameTime);
    };
    frames(5 * 60 + 1);  // the soldier of the past speaks
    eng::Node* battle = game.scene().find("gameParent/mainGame");
    ASSERT_NE(battle, nullptr);
    EXPECT_FLOAT_EQ(camera->size, 6);

    auto* sc = game.scene().find("startGame")->getComponent<game::startControl>();
    const eng::Rect talk = test::onScreen(game, *sc->talkNode);
    ASSERT_GT(talk.height, 0);
    eng::Node& seat = *game.scene().find("seat");
    const auto* body = seat.getComponent<eng::BoxCollider>();
    ASSERT_NE(body, nullptr);
    const eng::Vec2 centre = seat.position().xy() + body->offset;
    const eng::Vec2 screen = test::screenSize(game);
    const eng::Vec3 low = camera->worldToScreen(
        {centre.x - body->size.x / 2, centre.y - body->size.y / 2, 0}, screen);
    const eng::Vec3 high = camera->worldToScreen(
        {centre.x + body->size.x / 2, centre.y + body->size.y / 2, 0}, screen);
    EXPECT_TRUE(test::inside({0, talk.y + talk.height, screen.x, screen.y - talk.y - talk.height},
                             {low.x, low.y, high.x - low.x, high.y - low.y}))
        << "the statue spans " << low.y << " to " << high.y << " above the talk box's top at "
        << talk.y + talk.height;

    // The statue falls; the soldier and the god speak, then the home screen comes.
    battle->getComponent<game::gameControl>()->statueNow->changeBlood(0, 100000, nullptr);
    for (int line = 0; line < 5; ++line) {
        frames(1);
        ASSERT_TRUE(test::tap(game, *sc->talkNode->child("next"), "the talk's next button"));
    }
    frames(120);
    EXPECT_EQ(game.scene().find("gameParent/mainGame"), nullptr);
    EXPECT_FLOAT_EQ(camera->size, home.size);
    EXPECT_EQ(camera->position, home.position);
}

}  // namespace
