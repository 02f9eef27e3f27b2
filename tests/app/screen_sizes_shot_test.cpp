// The game at the screen sizes players bring: a 720p and a 1080p window and a phone's page
// (844x390 CSS pixels at a device pixel ratio of 3). Every art pixel of the world must come
// out the same whole number of screen pixels wide and high, whatever the size; the pictures
// of the home screen, both kinds of battle and the settings are kept for looking at
// (IDOLGUARD_KEEP_SHOTS).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "engine/render/pixel_grid.h"
#include "engine/ui/canvas.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "support/shots.h"
#include "support/taps.h"
#include "support/temp_dir.h"

namespace {

struct ScreenSize {
    const char* name;
    int width, height;
    float pixelRatio;
    float artPixel;  // screen pixels per art pixel the picture must use
};

const ScreenSize kSizes[] = {
    {"1280x720", 1280, 720, 1, 3},
    {"1920x1080", 1920, 1080, 1, 4},
    {"844x390", 844, 390, 3, 4},
};

// A returning player's game at that size, at tutorial step `guideStep`.
struct GameAt {
    test::TempDir dir;
    app::Options o;
    std::unique_ptr<app::App> game;

    GameAt(const ScreenSize& size, std::int32_t guideStep, bool stick = false) {
        o = test::pictureOptions(dir.path(), 5);
        o.width = size.width;
        o.height = size.height;
        o.pixelRatio = size.pixelRatio;
        test::returningPlayer(o, [&](eng::Store& store) {
            store.save("guideStep", guideStep);
            store.save("showRocker", stick);
        });
        game = std::make_unique<app::App>(o);
        EXPECT_TRUE(game->init());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    std::vector<std::uint8_t> picture(int& w, int& h) {
        std::vector<std::uint8_t> rgba;
        EXPECT_TRUE(game->readPicture(w, h, rgba));
        return rgba;
    }
    void keepShot(const std::string& name) {
        const auto shot = dir.path() / name;
        ASSERT_TRUE(game->writeScreenshot(shot.string()));
        test::keep(shot);
    }
    game::startControl& home() {
        return *game->scene().find("startGame")->getComponent<game::startControl>();
    }
    // Every canvas hidden, for a picture of the world alone.
    void hideInterface() {
        for (eng::Canvas* c : eng::canvasesInTree(game->scene())) c->setEnabled(false);
    }
};

// Where the colour changes along the picture's rows and columns, as remainders of the art
// pixel's size: an art pixel drawn `artPixel` screen pixels wide everywhere, on one grid,
// changes colour only at one remainder on each axis.
struct Edges {
    std::set<int> columns, rows;
    int count = 0;
};

Edges edgesOf(const std::vector<std::uint8_t>& rgba, int w, int h, int artPixel) {
    Edges e;
    auto px = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
        return std::uint32_t{rgba[i]} << 16 | std::uint32_t{rgba[i + 1]} << 8 | rgba[i + 2];
    };
    for (int y = 0; y < h; y += 7)
        for (int x = 1; x < w; ++x)
            if (px(x, y) != px(x - 1, y)) {
                e.columns.insert(x % artPixel);
                ++e.count;
            }
    for (int x = 0; x < w; x += 7)
        for (int y = 1; y < h; ++y)
            if (px(x, y) != px(x, y - 1)) {
                e.rows.insert(y % artPixel);
                ++e.count;
            }
    return e;
}

class ScreenSizes : public ::testing::TestWithParam<ScreenSize> {};

// The home screen and a story battle (played with the on-screen stick, to see its two
// thumbs' controls), the world alone: the picture takes the size's whole
// scale, and every art pixel is that many screen pixels square, on one grid (a moving,
// rotated or scaled sprite included: the world is drawn one texel per art pixel first).
TEST_P(ScreenSizes, EveryArtPixelIsTheSameWholeSquare) {
    const ScreenSize size = GetParam();
    GameAt at(size, 3, true);
    if (!at.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
    at.frames(4 * 60);  // past the title
    const eng::PixelGrid grid = eng::fitPixelGrid({size.width * size.pixelRatio, size.height * size.pixelRatio});
    EXPECT_FLOAT_EQ(grid.scale, size.artPixel);
    at.keepShot(std::string("sizes_home_") + size.name + ".png");
    at.home().createBattle({}, false);
    at.frames(240);  // soldiers march in, figures turn and swing
    at.keepShot(std::string("sizes_battle_") + size.name + ".png");
    at.hideInterface();
    at.frames(1);
    int w = 0, h = 0;
    const auto rgba = at.picture(w, h);
    EXPECT_EQ(w, static_cast<int>(grid.picture.width));
    EXPECT_EQ(h, static_cast<int>(grid.picture.height));
    const Edges e = edgesOf(rgba, w, h, static_cast<int>(size.artPixel));
    EXPECT_GT(e.count, 1000) << "a picture with art in it";
    EXPECT_EQ(e.columns.size(), 1u) << "art pixels of more than one width at " << size.name;
    EXPECT_EQ(e.rows.size(), 1u) << "art pixels of more than one height at " << size.name;
}

// The tutorial over its battle and the settings, for looking at at every size.
TEST_P(ScreenSizes, TutorialAndSettingsPictures) {
    const ScreenSize size = GetParam();
    {
        GameAt at(size, 1);
        if (!at.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
        at.frames(3);
        at.home().createBattle({}, false);
        at.frames(120);
        at.keepShot(std::string("sizes_tutorial_") + size.name + ".png");
        EXPECT_TRUE(game::Tools::tools->guideNode->activeInHierarchy());
    }
    GameAt at(size, 3);
    at.frames(4 * 60);  // past the title
    eng::Node* button = at.game->scene().find("homeCanvas/UIParent/settingButton");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(test::tap(*at.game, *button, "the settings button"));
    at.frames(30);
    at.keepShot(std::string("sizes_settings_") + size.name + ".png");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenSizes, ::testing::ValuesIn(kSizes),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == 'x') c = '_';
                             return "at_" + n;
                         });

}  // namespace
