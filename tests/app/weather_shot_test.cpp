/*
 * Draws a story battle and judges its weather by sampled pixel colours. The fixture starts the
 * game with picture output and replaces the field's soldiers with three that stand still, so a
 * later picture can be compared with an earlier one of the same scene. Each test then changes
 * weather energy, the weather or the input, runs some frames so the change can show, and takes a
 * picture that is both saved as a PNG and read back as raw pixels. On a machine that cannot draw,
 * the tests are skipped.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "engine/ui/canvas.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/units/enemy_obj.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

using test::keep;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::array<int, 3> at(eng::Vec2 screen) const {
        // Screen points count from the lower left; the picture's rows from the top.
        const auto x = static_cast<std::size_t>(screen.x);
        // The last row is height - 1, so in a picture 720 high the screen's y 0 reads row 719 and
        // y 719 reads row 0.
        const auto y = static_cast<std::size_t>(height - 1 - static_cast<int>(screen.y));
        const std::size_t i = (y * static_cast<std::size_t>(width) + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

class WeatherShot : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the game is gone before the folder it was given
    // is removed.
    test::TempDir dir;
    std::unique_ptr<app::App> game;
    game::gameControl* gc = nullptr;

    // A story battle with three soldiers standing on the field, or false without GL.
    bool startBattle() {
        app::Options o = test::pictureOptions(dir.path(), 5);
        o.startBattle = "story";
        game = std::make_unique<app::App>(o);
        EXPECT_TRUE(game->init());
        if (!game->hasPicture()) return false;
        frames(10);
        gc = game->scene().find("gameParent/mainGame")->getComponent<game::gameControl>();
        EXPECT_NE(gc, nullptr);
        gc->shuaNumCount = 0;
        gc->rewardEnemyNum = 0;
        // The nodes are destroyed before the list is cleared, because the list is the way to reach
        // them; entries may be null.
        for (const auto& e : gc->enemyNow)
            if (e) game->scene().destroy(e->node());
        gc->enemyNow.clear();
        frames(1);
        for (const eng::Vec2 at : {eng::Vec2{-6, 3}, eng::Vec2{0, 4}, eng::Vec2{6, 2}}) {
            gc->setAEnemy(0, {at.x, at.y, 0});
            // A soldier that walked between two pictures would count as changed pixels and blur
            // the comparison with the calm one.
            gc->enemyNow.back()->moveSpeed = 0;
        }
        return true;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    Picture shoot(const std::string& name) {
        const auto shot = dir.path() / (name + ".png");
        EXPECT_TRUE(game->writeScreenshot(shot.string()));
        keep(shot);
        Picture p;
        EXPECT_TRUE(game->readPicture(p.width, p.height, p.rgba));
        return p;
    }
    // The canvas is laid out for the current screen size first, so the placement read next matches
    // what is drawn. A node outside a canvas, or one without a placement, gives the point (0, 0).
    eng::Vec2 screenCentre(const eng::Node& n) {
        auto* canvas = n.getComponentInParent<eng::Canvas>();
        if (canvas) canvas->layout(game->input().screenSize());
        const eng::UiPlacement* at = canvas ? canvas->placementOf(n) : nullptr;
        return at ? canvas->canvasToScreen(at->toCanvas.apply(at->rect.center())) : eng::Vec2{};
    }
    // A point on the energy ring of button i, at its top (where a full or draining bar starts).
    eng::Vec2 ringTop(int i) {
        return screenCentre(*gc->weatherButton[static_cast<std::size_t>(i)]) + eng::Vec2{0, 28};
    }
};

// Each weather over the battlefield: the picture changes over the grass, and the buttons show
// which weathers are on (yellow ring) and which are off (blue).
TEST_F(WeatherShot, EachWeatherShowsOverTheFieldAndOnItsButton) {
    if (!startBattle()) GTEST_SKIP() << "no GL on this machine";
    frames(20);
    const Picture calm = shoot("weather_calm");
    for (int i = 0; i < 3; ++i) {
        const auto ring = calm.at(ringTop(i));
        EXPECT_GT(ring[2], 200) << "off: a blue ring, weather " << i;
        EXPECT_LT(ring[0], 120);
    }
    struct Case {
        const char* name;
        std::vector<int> on;
    };
    for (const Case& c : {Case{"weather_rain", {0}}, Case{"weather_snow", {1}},
                          Case{"weather_wind", {2}}, Case{"weather_all", {0, 1, 2}}}) {
        SCOPED_TRACE(c.name);
        for (int i : c.on) {
            // The energy is filled before the weather is switched on, and the ring sampled later
            // at its top is then a filled one.
            gc->changeWeatherEnergy(i, 1000, true);
            gc->setWeather(i);
        }
        frames(66);  // faded in, a few frames after a strike
        const Picture p = shoot(c.name);
        int changed = 0, total = 0;
        // Every fourth pixel of the middle field is compared: 100 rows by 250 columns make 25000
        // samples, so more than 2500 must differ from the calm picture.
        for (int y = 150; y < 550; y += 4)
            for (int x = 100; x < 1100; x += 4, ++total)
                if (p.at({static_cast<float>(x), static_cast<float>(y)}) !=
                    calm.at({static_cast<float>(x), static_cast<float>(y)}))
                    ++changed;
        EXPECT_GT(changed, total / 10) << "the weather is seen over the field";
        for (int i = 0; i < 3; ++i) {
            const bool on = std::find(c.on.begin(), c.on.end(), i) != c.on.end();
            const auto ring = p.at(ringTop(i));
            if (on) {
                EXPECT_GT(ring[0], 200) << "on: a yellow ring, weather " << i;
                EXPECT_GT(ring[1], 200);
                EXPECT_LT(ring[2], 100);
            } else {
                EXPECT_LT(ring[0], 120) << "off: a blue ring, weather " << i;
            }
        }
        // A second call switches the same weather off again, and the frames after it let the
        // picture settle before the next case.
        for (int i : c.on) gc->setWeather(i);
        frames(60);
    }
}

// The tip of a held button and the refill screen, drawn over the battle with their texts.
TEST_F(WeatherShot, TheTipAndTheRefillScreen) {
    if (!startBattle()) GTEST_SKIP() << "no GL on this machine";
    gc->changeWeatherEnergy(0, 0, true);
    gc->changeWeatherEnergy(1, 450, true);
    frames(2);
    const eng::Vec2 snow = screenCentre(*gc->weatherButton[1]);
    // Declared outside the loop because the last language's picture serves below as the undimmed
    // one.
    Picture tip;
    for (const char* language : {"en", "jp", "tch", "sch"}) {
        game::Tools::tools->language = language;
        game->input().pointerDown(snow);
        frames(40);
        tip = shoot(std::string("weather_tip_") + language);
        EXPECT_TRUE(gc->weatherTipsNode->activeSelf());
        game->input().pointerUp(snow);
        frames(2);
        EXPECT_FALSE(gc->weatherTipsNode->activeSelf());
    }

    gc->setChooseWeatherNode([] {});
    frames(2);
    const Picture choice = shoot("weather_refill");
    eng::Node* screen = gc->chooseWeatherParent->child("chooseWeather");
    ASSERT_NE(screen, nullptr);
    // The dimmed backdrop darkens the field around the panel.
    const auto corner = choice.at({40, 360});
    // Both pictures are sampled at the same point near the left edge, away from the panel, and
    // green stands for the brightness of the grass.
    const auto before = tip.at({40, 360});
    EXPECT_LT(corner[1], before[1]);
}

}  // namespace
