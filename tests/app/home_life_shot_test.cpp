#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "engine/ui/image.h"
#include "support/temp_dir.h"

namespace {

// A returning player's home screen after `seconds` of its life.
struct HomeAfter {
    test::TempDir dir;
    app::Options o;
    std::unique_ptr<app::App> game;

    explicit HomeAfter(std::uint32_t seed) {
        o.headless = true;
        o.seed = seed;
        o.dataDir = (dir.path() / "data").string();
        o.screenshot = (dir.path() / "unused.png").string();
        {
            app::App first(o);  // makes the profile (and would begin the introductory battle)
            EXPECT_TRUE(first.init());
            first.frame(app::App::kHeadlessFrameTime);
            first.store().save("guideStep", std::int32_t{3});
        }
        game = std::make_unique<app::App>(o);
        EXPECT_TRUE(game->init());
    }
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    void shoot(const std::string& name) {
        if (!game->hasPicture()) return;
        const auto shot = dir.path() / name;
        ASSERT_TRUE(game->writeScreenshot(shot.string()));
        if (const char* keep = std::getenv("IDOLGUARD_KEEP_SHOTS"); keep && *keep)
            std::filesystem::copy_file(shot, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
};

TEST(HomeLife, WalkersRunAndTalkOverTheHomeScreen) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        HomeAfter home(seed);
        home.run(3.5f);
        home.shoot("home_life_" + std::to_string(seed) + "a.png");
        home.run(1.0f);
        home.shoot("home_life_" + std::to_string(seed) + "b.png");
        home.run(3.0f);
        home.shoot("home_life_" + std::to_string(seed) + "c.png");
    }
}

}  // namespace
