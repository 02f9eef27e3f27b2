// A new player's first hour, played through the real game by taps on the screen: the
// introductory battle, the tutorial's home steps, the tutorial battle, the home steps after it,
// and the second run that follows.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/app.h"
#include "engine/render/camera.h"
#include "engine/ui/label.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/enemy_obj.h"
#include "support/taps.h"
#include "support/temp_dir.h"

namespace {

class TutorialRun : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<app::App> game;
    game::Tools* hub = nullptr;
    game::startControl* sc = nullptr;

    void SetUp() override {
        app::Options o;
        o.headless = true;
        o.seed = 11;
        o.dataDir = (dir.path() / "data").string();
        game = std::make_unique<app::App>(o);
        ASSERT_TRUE(game->init());
        hub = game::Tools::tools;
        sc = game->scene().find("startGame")->getComponent<game::startControl>();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    // Frames until `done`, for at most `seconds` of game time; whether it came.
    template <class F>
    bool playUntil(F done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) frames(1);
        return done();
    }
    bool tap(const std::string& path, const std::string& what) {
        eng::Node* n = game->scene().find(path);
        if (!n) {
            ADD_FAILURE() << what << ": no " << path;
            return false;
        }
        return test::tap(*game, *n, what);
    }
    game::gameControl* battle() {
        eng::Node* n = game->scene().find("gameParent/mainGame");
        return n && !n->destroyPending() ? n->getComponent<game::gameControl>() : nullptr;
    }

    // The talk box's lines, each moved on by its own button.
    void readTalk(int lines) {
        for (int line = 0; line < lines; ++line) {
            SCOPED_TRACE("talk line " + std::to_string(line));
            eng::Node& next = *sc->talkNode->child("next");
            // A line shown behind a fade is read once the fade has gone.
            ASSERT_TRUE(playUntil([&] { return test::reachable(*game, next); }, 5));
            ASSERT_TRUE(test::tap(*game, next, "the talk's next button"));
        }
    }

    // The tutorial's steps, one after the other, each read on the screen and moved on by a tap
    // on the talk box's button (or on the highlighted control, when the step has none).
    void followTheGuide(const std::vector<int>& steps) {
        for (int step : steps) {
            SCOPED_TRACE("step " + std::to_string(step));
            ASSERT_TRUE(playUntil([&] { return hub->guideNow() == step; }, 1))
                << "the tutorial shows " << hub->guideNow();
            ASSERT_TRUE(test::wholeOnScreen(*game, test::onScreen(*game, *hub->guideTalkNode)));
            eng::Node& way = hub->guideTalkButton->activeInHierarchy() ? *hub->guideTalkButton
                                                                       : *hub->guideButton;
            playUntil([&] { return test::reachable(*game, way); }, 2);  // past a fade
            ASSERT_TRUE(test::tap(*game, way, "the way on"));
        }
    }

    // The player taps the soldier nearest the statue whenever the attack is ready, until the
    // wave is cleared.
    bool clearTheWave(game::gameControl& b, float seconds) {
        const eng::Vec2 screen = test::screenSize(*game);
        const auto* camera = game->scene().service<eng::Camera>();
        for (int i = 0; i < static_cast<int>(seconds * 60) && b.inBattle; i += 6) {
            frames(6);
            if (b.attackEnergyNow < game::gameControl::attackCostNow) continue;
            const eng::Vec2 statue = b.statueNow->node().position().xy();
            float nearest = std::numeric_limits<float>::max();
            eng::Vec2 aim{};
            for (const auto& e : b.enemyNow) {
                if (!e || !e->node().activeInHierarchy()) continue;
                const eng::Vec3 p = camera->worldToScreen(e->node().position(), screen);
                // Only where nothing of the battle's interface lies over the field.
                if (p.x < 160 || p.x > screen.x - 160 || p.y < 160 || p.y > screen.y - 120)
                    continue;
                const float d = (e->node().position().xy() - statue).length();
                if (d < nearest) {
                    nearest = d;
                    aim = p.xy();
                }
            }
            if (nearest == std::numeric_limits<float>::max()) continue;
            game->input().pointerDown(aim);
            frames(1);
            game->input().pointerUp(aim);
        }
        return !b.inBattle;
    }
};

TEST_F(TutorialRun, ANewPlayerPlaysThroughTheWholeTutorialIntoASecondRun) {
    const std::string home = "homeCanvas/UIParent/";
    const std::string ui = "gameParent/mainGame/battleCanvas/UIParent/";
    const auto* camera = game->scene().service<eng::Camera>();
    const float homeView = camera->size;

    // The first launch: the introductory battle at once, close up, lost by design.
    frames(1);
    game::gameControl* intro = battle();
    ASSERT_NE(intro, nullptr);
    EXPECT_FLOAT_EQ(camera->size, 6);
    ASSERT_TRUE(playUntil([&] { return intro->statueNow->bloodNow == 0; }, 180))
        << "the statue never fell";
    readTalk(5);  // the soldier of the past and the god
    ASSERT_TRUE(playUntil([&] { return battle() == nullptr; }, 3));
    readTalk(2);  // back home, the god and the soldier again
    EXPECT_FLOAT_EQ(camera->size, homeView);
    EXPECT_EQ(sc->guideStep, 1);

    // The home screen's first steps end on the start button; a run without cards.
    followTheGuide({100, 101, 102, 103, 104});
    ASSERT_TRUE(
        playUntil([&] { return game->scene().find(home + "chooseStartSkillNode") != nullptr; }, 1));
    ASSERT_TRUE(tap(home + "chooseStartSkillNode/panel/start", "start on the start-skill screen"));
    ASSERT_TRUE(playUntil([&] { return battle() != nullptr; }, 2));
    game::gameControl& tutorial = *battle();

    // The tutorial battle: its first steps, its gifts after a while, then the wave to clear.
    followTheGuide({200, 201, 202});
    ASSERT_TRUE(playUntil([&] { return hub->guideNow() == 300; }, 12));
    followTheGuide({300, 301, 302, 303});
    ASSERT_TRUE(clearTheWave(tutorial, 240)) << "the tutorial wave was never cleared";
    followTheGuide({400, 401});
    ASSERT_TRUE(tap(ui + "chooseSkillParent/chooseSkill/skill1", "the middle card"));
    followTheGuide({500, 501, 502});
    EXPECT_EQ(sc->guideStep, 2);
    EXPECT_EQ(game->store().load<std::int32_t>("guideStep"), 2);

    // The next wave begins with the statue whole, and the player leaves by the way out.
    ASSERT_TRUE(tap(ui + "npcParent/npcButton", "next wave"));
    ASSERT_TRUE(playUntil([&] { return tutorial.newWaveTipsNode->activeInHierarchy(); }, 2));
    ASSERT_TRUE(tap(ui + "newWaveTipsNode/startButton", "the wave's start"));
    EXPECT_EQ(tutorial.waveNum, 2);
    EXPECT_EQ(tutorial.statueNow->bloodNow, tutorial.statueNow->bloodMax);
    ASSERT_TRUE(test::tap(*game, *tutorial.backButton, "the way out"));
    ASSERT_TRUE(tap(ui + "settingBattle/exit", "exit"));
    ASSERT_TRUE(playUntil([&] { return battle() == nullptr; }, 2));

    // Home again: the rest of the tutorial, every step on the screen, to its end.
    followTheGuide({600, 601, 602, 603, 604, 605, 606, 607, 608, 609});
    EXPECT_EQ(hub->guideNow(), -1);
    EXPECT_FALSE(hub->guideNode->activeInHierarchy());
    EXPECT_EQ(sc->guideStep, 3);
    EXPECT_EQ(game->store().load<std::int32_t>("guideStep"), 3);

    // The second run: the run left behind is declined, and a new one starts without a tutorial.
    frames(60);  // the fade home is over
    ASSERT_TRUE(tap(home + "startButton", "the start button"));
    ASSERT_TRUE(tap(home + "askNode/no", "no to the run left behind"));
    ASSERT_TRUE(tap(home + "chooseStartSkillNode/panel/start", "start on the start-skill screen"));
    ASSERT_TRUE(playUntil([&] { return battle() != nullptr; }, 2));
    game::gameControl& second = *battle();
    frames(1);
    EXPECT_EQ(second.waveNum, 1);
    EXPECT_TRUE(second.inBattle);
    EXPECT_TRUE(second.backButton->activeInHierarchy());
    EXPECT_EQ(hub->guideNow(), -1);
    EXPECT_FLOAT_EQ(game->scene().clock().timeScale(), 1);
}

}  // namespace
