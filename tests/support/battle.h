// A battle in the real game scene: the app headless with a fresh save, its hub and home
// controller, and a battle started the way the home screen starts one.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/enemy_obj.h"
#include "support/temp_dir.h"

namespace test {

class BattleTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<app::App> game;
    game::Tools* hub = nullptr;
    game::startControl* sc = nullptr;
    game::gameControl* gc = nullptr;

    void SetUp() override {
        app::Options o;
        o.headless = true;
        o.seed = 7;
        o.dataDir = (dir.path() / "data").string();
        game = std::make_unique<app::App>(o);
        ASSERT_TRUE(game->init());
        hub = game::Tools::tools;
        ASSERT_NE(hub, nullptr);
        sc = game->scene().find("startGame")->getComponent<game::startControl>();
        ASSERT_NE(sc, nullptr);
        // The saves of a start go to disk once, as they do inside the game's frame.
        eng::Store::Batch saves = game->store().batch();
        sc->startUp(false);  // the profile only: no home screen, no introductory battle
        sc->guideStep = 3;  // past the tutorial unless a test says otherwise
    }

    // A run as the start button makes it.
    game::gameControl& start(int mode, const std::vector<std::array<int, 2>>& skills = {}, bool load = false) {
        sc->gameMode = mode;
        eng::Store::Batch saves = game->store().batch();  // one write, as a press in a frame
        gc = sc->createBattle(skills, load);
        EXPECT_NE(gc, nullptr);
        return *gc;
    }
    // A battle with its first group cleared away and nothing left to spawn, so only the units a
    // test places are on the field.
    game::gameControl& clearedBattle(int mode = 0) {
        auto& battle = start(mode);
        battle.shuaNumCount = 0;
        battle.rewardEnemyNum = 0;
        frames(7);
        for (const auto& e : battle.enemyNow)
            if (e) scene().destroy(e->node());
        battle.enemyNow.clear();
        frames(1);
        return battle;
    }
    // Whole frames at the headless frame time (1/60 s).
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    game::statueObj& statue() { return *gc->statueNow; }
    eng::Scene& scene() { return game->scene(); }
};

}  // namespace test
