// The player's powers as they are drawn: a skill bar with owned skills, an armed hand skill
// with its aiming preview under the finger, the stick, and a common attack landing. Kept for
// looking at with IDOLGUARD_KEEP_SHOTS=DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "engine/render/camera.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

using test::keep;

struct Pixel {
    int r, g, b;
};

Pixel at(const std::vector<std::uint8_t>& rgba, int width, int height, eng::Vec2 screen) {
    // Screen points count from the bottom, picture rows from the top.
    const int x = static_cast<int>(screen.x), y = height - 1 - static_cast<int>(screen.y);
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

TEST(CastingShot, AnArmedSkillShowsItsPreviewUnderTheFinger) {
    test::TempDir dir;
    app::Options o = test::pictureOptions(dir.path(), 5);
    o.startBattle = "story";
    app::App game(o);
    ASSERT_TRUE(game.init());
    if (!game.hasPicture()) GTEST_SKIP() << "no GL on this machine";
    auto* gc = game.scene().find("gameParent/mainGame")->getComponent<game::gameControl>();
    ASSERT_NE(gc, nullptr);
    // The stick as the setting shows it from the next wave on.
    game.store().save("showRocker", true);
    gc->controlParent->setActive(true);
    gc->rockerNode->setAnchoredPosition({60, 30});
    gc->shuaNumCount = 0;
    // Two hand skills (one raised), a statue skill and a blessing from the shipped table.
    for (int id : {1006, 1006, 1007, 2001, 3001}) gc->getASkill(id, std::nullopt, 0);
    gc->renewSkillShow();
    for (int i = 0; i < 10; ++i) game.frame(app::App::kHeadlessFrameTime);
    gc->handSkillEnergyNow.assign(gc->handSkillPack.size(), 1500);
    for (std::size_t i = 0; i < gc->handSkillPack.size(); ++i)
        gc->changeSkillTimes(static_cast<int>(i), 0);
    gc->skillButtonEvent(0);
    ASSERT_EQ(gc->useNow, 0);
    const eng::Vec2 finger{900, 420};
    game.input().pointerDown(finger);
    for (int i = 0; i < 4; ++i) game.frame(app::App::kHeadlessFrameTime);
    ASSERT_TRUE(gc->yujingNode);

    const auto shot = dir.path() / "armed_skill.png";
    ASSERT_TRUE(game.writeScreenshot(shot.string()));
    keep(shot);
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(game.readPicture(width, height, rgba));
    // The preview ring is drawn around the finger, in its pale blue.
    const auto* camera = game.scene().service<eng::Camera>();
    const eng::Vec3 centre =
        camera->worldToScreen(gc->yujingNode->position(), game.input().screenSize());
    int blueish = 0;
    for (int dx = -80; dx <= 80; dx += 2)
        for (int dy = -80; dy <= 80; dy += 2) {
            const Pixel p =
                at(rgba, width, height,
                   {centre.x + static_cast<float>(dx), centre.y + static_cast<float>(dy)});
            if (p.b > 200 && p.g > 180 && p.r < 200) ++blueish;
        }
    EXPECT_GT(blueish, 10);

    game.input().pointerUp(finger);
    game.frame(app::App::kHeadlessFrameTime);
    EXPECT_FALSE(gc->yujingNode);
    gc->useCommonAttack({-3, 2});
    for (int i = 0; i < 6; ++i) game.frame(app::App::kHeadlessFrameTime);
    const auto fired = dir.path() / "skill_fired.png";
    ASSERT_TRUE(game.writeScreenshot(fired.string()));
    keep(fired);
}

}  // namespace
