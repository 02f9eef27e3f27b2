/*
 * Runs the home screen without a window, once for each of four seed and language pairs, and
 * compares later pictures with one taken just after the title's entrance. HomeAfter owns the app
 * and steps it frame by frame, so the time that passes is counted in frames. The button centres it
 * gathers serve two checks: a raycast on the live canvas, and a pixel comparison between the early
 * and the later pictures.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"
#include "game/home/start_control.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

// A returning player's home screen after `seconds` of its life.
struct HomeAfter {
    // Declared before the app, so it is destroyed after it: the data folder outlives the game
    // using it.
    test::TempDir dir;
    app::Options o;
    std::unique_ptr<app::App> game;

    explicit HomeAfter(std::uint32_t seed, const std::string& language = "sch") {
        o.headless = true;
        o.seed = seed;
        o.dataDir = (dir.path() / "data").string();
        o.screenshot = (dir.path() / "unused.png").string();
        // The saved values are prepared before the App is constructed from the same options.
        test::returningPlayer(o, [&](eng::Store& store) {
            store.save("guideStep", std::int32_t{3});
            store.save("language", std::string_view(language));
        });
        game = std::make_unique<app::App>(o);
        EXPECT_TRUE(game->init());
    }
    void run(float seconds) {
        // The product is cut to a whole number of frames: 0.1 seconds gives 6, and anything under
        // a sixtieth gives none.
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    // The picture, kept for looking at when IDOLGUARD_KEEP_SHOTS names a folder.
    std::vector<std::uint8_t> shoot(const std::string& name) {
        std::vector<std::uint8_t> rgba;
        // Empty when there is no picture; pixelAt does not check for that, so a caller has to.
        if (!game->hasPicture()) return rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(game->readPicture(w, h, rgba));
        if (const char* keep = std::getenv("IDOLGUARD_KEEP_SHOTS"); keep && *keep) {
            EXPECT_TRUE(game->writeScreenshot((std::filesystem::path(keep) / name).string()));
        }
        return rgba;
    }
    game::startControl& home() { return *game->scene().find("startGame")->getComponent<game::startControl>(); }
    eng::Node& ui() { return *home().UIParent.get(); }
    // The centre of every button of the home screen, in screen pixels (origin bottom left).
    std::vector<std::pair<eng::Node*, eng::Vec2>> buttonCentres() {
        std::vector<std::pair<eng::Node*, eng::Vec2>> all;
        auto* canvas = ui().getComponentInParent<eng::Canvas>();
        // Direct children only: a button nested deeper is not gathered.
        for (const auto& child : ui().children()) {
            if (!child->activeInHierarchy() || !child->getComponent<eng::Button>()) continue;
            const eng::UiPlacement* at = canvas->placementOf(*child);
            if (at) all.emplace_back(child.get(), canvas->canvasToScreen(at->toCanvas.apply(at->rect.center())));
        }
        return all;
    }
};

bool isWithin(const eng::Node* n, const eng::Node* ancestor) {
    // Starts at the node itself, so a button counts as within itself, and a null node gives false.
    for (; n; n = n->parent())
        if (n == ancestor) return true;
    return false;
}

std::uint32_t pixelAt(const std::vector<std::uint8_t>& rgba, eng::Vec2 screen) {
    // Rows are stored from the top, hence the flip, for a 1280x720 picture only: screen y 700 is
    // row 19.
    const std::size_t x = static_cast<std::size_t>(screen.x), y = 719 - static_cast<std::size_t>(screen.y);
    const std::size_t i = (y * 1280 + x) * 4;
    return (std::uint32_t{rgba[i]} << 16) | (std::uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
}

// Walkers run and talk through the middle of the home screen; every button stays in reach
// (a press at its centre still finds it) and looks the same while they pass.
TEST(HomeLife, WalkersRunAndTalkWithoutCoveringTheButtons) {
    const char* languages[] = {"sch", "en", "jp", "tch"};
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        HomeAfter life(seed, languages[seed - 1]);
        if (!life.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
        // One frame at a time, for at most 600, so the quiet picture comes soon after the
        // interface turns active.
        for (int i = 0; i < 600 && !life.ui().activeInHierarchy(); ++i) life.run(1.0f / 60);  // the title's entrance
        life.run(0.1f);
        const auto quiet = life.shoot("home_life_" + std::to_string(seed) + "_0.png");
        const auto buttons = life.buttonCentres();
        ASSERT_GE(buttons.size(), 4u);
        auto* canvas = life.ui().getComponentInParent<eng::Canvas>();
        int step = 0;
        // The waits add up: pictures at 1, 2 and 5 seconds after the quiet one.
        for (float wait : {1.0f, 1.0f, 3.0f}) {
            life.run(wait);
            const auto busy = life.shoot("home_life_" + std::to_string(seed) + "_" + std::to_string(++step) + ".png");
            EXPECT_GE(life.home().runNPCContainer->childCount(), 2u);
            for (const auto& [button, centre] : buttons) {
                SCOPED_TRACE(button->name());
                // The ray may hit a child of the button, such as its caption, so an ancestor match
                // is enough.
                EXPECT_TRUE(isWithin(canvas->raycast(centre), button));
                EXPECT_EQ(pixelAt(busy, centre + eng::Vec2{-12, 0}), pixelAt(quiet, centre + eng::Vec2{-12, 0}));
            }
        }
        EXPECT_GE(life.home().runNPCBubbleContainer->childCount(), 1u);  // somebody has spoken
    }
}

}  // namespace
