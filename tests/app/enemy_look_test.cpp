#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/app.h"
#include "engine/render/camera.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/units/enemy_obj.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

using test::keep;

class EnemyLook : public test::BattlePicture {};

// A picture read back, by screen pixel with its origin at the bottom left as the camera's.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return (std::uint32_t{rgba[i]} << 16) | (std::uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
    }
};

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

// The second set of soldiers, each in its own kit: every one is drawn where it stands (its box
// differs from the bare field) and no two of them look alike.
TEST_F(EnemyLook, TheNewSoldiersEachWearTheirOwnKit) {
    clearField();
    gc->statueSkillPauseCD = true;
    const int ids[] = {111, 112, 113, 114, 115, 116, 3};
    const auto picture = [&](const char* name) {
        const auto shot = dir.path() / name;
        EXPECT_TRUE(game->writeScreenshot(shot.string()));
        keep(shot);
        Picture p;
        EXPECT_TRUE(game->readPicture(p.width, p.height, p.rgba));
        return p;
    };
    frames(2);
    const Picture field = picture("new_soldiers_field.png");
    std::vector<game::enemyObj*> soldiers;
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        gc->setAEnemy(ids[i], {-9.0f + 3.0f * static_cast<float>(i), 3, 0});
        soldiers.push_back(gc->enemyNow.back().get());
        soldiers.back()->setStunTime(100);  // stand still for the picture
    }
    frames(13);
    const Picture shot = picture("new_soldiers.png");
    ASSERT_EQ(shot.width, 1280);
    const auto* camera = game->scene().service<eng::Camera>();
    std::vector<std::map<std::uint32_t, int>> kits;
    for (std::size_t i = 0; i < soldiers.size(); ++i) {
        const eng::Vec3 w = soldiers[i]->node().position();
        const eng::Vec2 feet = camera->worldToScreen({w.x, w.y, 0}, {1280, 720}).xy();
        std::map<std::uint32_t, int> kit;
        int drawn = 0;
        for (int y = static_cast<int>(feet.y) - 10; y < static_cast<int>(feet.y) + 70; ++y)
            for (int x = static_cast<int>(feet.x) - 30; x < static_cast<int>(feet.x) + 30; ++x) {
                const std::uint32_t now = shot.at(x, y), before = field.at(x, y);
                if (now == before) continue;
                ++drawn;
                ++kit[now];
            }
        EXPECT_GT(drawn, 400) << "enemy " << ids[i] << " is drawn at its feet";
        kits.push_back(kit);
    }
    // Two kits alike would share their main colours: the colour most used by each differs, or
    // its share does.
    for (std::size_t a = 0; a < kits.size(); ++a)
        for (std::size_t b = a + 1; b < kits.size(); ++b) EXPECT_NE(kits[a], kits[b]) << ids[a] << " and " << ids[b];
}

}  // namespace
