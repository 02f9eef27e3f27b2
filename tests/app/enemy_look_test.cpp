#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/units/enemy_obj.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

using test::keep;

class EnemyLook : public test::BattlePicture {};

// Wounded enemies show their bars over their heads: red health, the armour strip, the shield
// charges with their separators; a ranked one shows its name.
TEST_F(EnemyLook, WoundedEnemiesShowTheirBarsAboveThem) {
    clearField();

    gc->enemyBless = {3, 5};  // armour and three shield charges on soldiers
    gc->setAEnemy(0, {-6, 2, 0});
    game::enemyObj& soldier = *gc->enemyNow.back();
    gc->enemyBless = {};
    gc->setAEnemy(0, {0, 2, 0});
    game::enemyObj& plain = *gc->enemyNow.back();
    gc->setAEnemy(200, {7, 1, 0});
    game::enemyObj& elite = *gc->enemyNow.back();
    for (auto* e : {&soldier, &plain, &elite}) e->setStunTime(100);  // stand still for the picture
    frames(13);
    gc->enemyReSort();
    soldier.changeBlood(0, 1, -1, false);  // one shield charge
    plain.changeBlood(0, plain.bloodMax / 2, -1, false);
    elite.changeBlood(0, elite.armorMax + elite.bloodMax / 4, -1, false);
    frames(2);

    const auto shot = dir.path() / "wounded_enemies.png";
    ASSERT_TRUE(game->writeScreenshot(shot.string()));
    keep(shot);
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(game->readPicture(w, h, rgba));
    ASSERT_EQ(w, 1280);

    // The half-health soldier's bar: red on its left half, not on its right.
    const eng::Vec2 at = plain.bloodBar->rect().anchoredPosition;
    const float width = 100 * plain.bloodBar->localScale().x;
    auto pixel = [&](float x, float y) {
        const int px = static_cast<int>(x + static_cast<float>(w) / 2);
        const int py = static_cast<int>(static_cast<float>(h) / 2 - y);
        const std::size_t i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px)) * 4;
        return std::array<int, 3>{rgba[i], rgba[i + 1], rgba[i + 2]};
    };
    const auto left = pixel(at.x - width / 4, at.y);
    const auto right = pixel(at.x + width / 4, at.y);
    EXPECT_GT(left[0], 180);
    EXPECT_LT(left[1], 80);
    EXPECT_LT(right[0], 120);
    EXPECT_TRUE(elite.nameNode && elite.nameNode->activeInHierarchy());
}

}  // namespace
