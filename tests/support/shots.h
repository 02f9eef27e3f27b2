// Pictures that tests take of the real game, headless: the options of such a run, and a copy of
// each picture kept for looking at when IDOLGUARD_KEEP_SHOTS names a folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/app.h"
#include "game/battle/game_control.h"
#include "game/units/enemy_obj.h"
#include "support/temp_dir.h"

namespace test {

// A headless run that draws (so a screenshot can be read back), its save in `dir`/data.
inline app::Options pictureOptions(const std::filesystem::path& dir, std::uint32_t seed) {
    app::Options o;
    o.headless = true;
    o.seed = seed;
    o.dataDir = (dir / "data").string();
    o.screenshot = (dir / "unused.png").string();
    return o;
}

inline void keep(const std::filesystem::path& shot) {
    if (const char* dir = std::getenv("IDOLGUARD_KEEP_SHOTS"); dir && *dir) {
        std::filesystem::create_directories(dir);  // a folder named for looking at need not exist yet
        std::filesystem::copy_file(shot, std::filesystem::path(dir) / shot.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// A player who has played before: a first start makes the profile (and would begin the
// introductory battle); `prepare` then writes into its save what the test needs.
inline void returningPlayer(const app::Options& o, const std::function<void(eng::Store&)>& prepare) {
    app::App first(o);
    ASSERT_TRUE(first.init());
    first.frame(app::App::kHeadlessFrameTime);
    prepare(first.store());
}

// A story battle to take pictures of, ten frames in; skipped where there is no GL.
class BattlePicture : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<app::App> game;
    game::gameControl* gc = nullptr;

    void SetUp() override {
        app::Options o = pictureOptions(dir.path(), 5);
        o.startBattle = "story";
        game = std::make_unique<app::App>(o);
        ASSERT_TRUE(game->init());
        if (!game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
        frames(10);
        gc = game->scene().find("gameParent/mainGame")->getComponent<game::gameControl>();
        ASSERT_NE(gc, nullptr);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    // Nothing more to spawn and the wave's first enemies gone, so a test places its own.
    void clearField() {
        gc->shuaNumCount = 0;
        gc->rewardEnemyNum = 0;
        for (const auto& e : gc->enemyNow)
            if (e) game->scene().destroy(e->node());
        gc->enemyNow.clear();
        frames(1);
    }
};

}  // namespace test
