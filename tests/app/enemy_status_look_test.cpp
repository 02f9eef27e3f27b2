#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "engine/render/camera.h"
#include "game/battle/game_control.h"
#include "game/units/enemy_obj.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

using test::keep;

class EnemyStatusLook : public test::BattlePicture {};

// Soldiers under each status: burning (fire at the feet, a warm figure), armour break (the
// cracked mark over the head), cold (ice at the feet, an icy figure), shock (arcs), disarm (the
// broken sword over the head) and stun (the rig's wobble), beside one without any.
TEST_F(EnemyStatusLook, EachStatusShowsOnItsUnit) {
    clearField();

    std::vector<game::enemyObj*> units;
    for (int i = 0; i < 7; ++i) {
        gc->setAEnemy(0, {-10.5f + 3.5f * static_cast<float>(i), 3, 0});
        units.push_back(gc->enemyNow.back().get());
    }
    frames(13);
    gc->enemyReSort();
    for (auto* e : units) {
        e->changeBlood(2, 100000);
        e->moveSpeed = 0;
    }
    units[0]->getBuff(0, 0, 100, false);
    units[1]->getBuff(1, 0.3f, 100, false);
    units[2]->getBuff(2, 0.3f, 100, false);
    units[3]->getBuff(3, 0, 100, false);
    units[3]->shockDamage = 1;  // shows the arcs without hurting anyone
    units[4]->getBuff(4, 0, 100, false);
    units[5]->getBuff(5, 0, 100, false);
    frames(20);

    const auto shot = dir.path() / "enemy_statuses.png";
    ASSERT_TRUE(game->writeScreenshot(shot.string()));
    keep(shot);
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(game->readPicture(w, h, rgba));

    // Count the pixels of a hue around a unit's feet.
    const auto* camera = game->scene().service<eng::Camera>();
    ASSERT_NE(camera, nullptr);
    auto count = [&](const game::enemyObj& e, auto isHue) {
        const eng::Vec3 feet = camera->worldToScreen(e.node().position(), {static_cast<float>(w), static_cast<float>(h)});
        int n = 0;
        for (int y = static_cast<int>(feet.y) - 10; y < static_cast<int>(feet.y) + 60; ++y)
            for (int x = static_cast<int>(feet.x) - 35; x < static_cast<int>(feet.x) + 35; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                const std::size_t i = (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
                if (isHue(rgba[i], rgba[i + 1], rgba[i + 2])) ++n;
            }
        return n;
    };
    auto fiery = [](int r, int g, int b) { return r > 200 && g > 80 && g < 200 && b < 90; };
    auto icy = [](int r, int g, int b) { return b > 200 && g > 180 && r < 190; };
    EXPECT_GT(count(*units[0], fiery), count(*units[6], fiery) + 20) << "the burning soldier is on fire";
    EXPECT_GT(count(*units[2], icy), count(*units[6], icy) + 20) << "the cold soldier is iced";
}

}  // namespace
