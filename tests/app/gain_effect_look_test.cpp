#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "engine/scene/scene.h"
#include "game/battle/game_control.h"
#include "support/shots.h"
#include "support/temp_dir.h"

namespace {

using test::keep;

class GainEffectLook : public test::BattlePicture {};

// Halfway through their flight the coins of a gain are on the screen, between the bottom edge
// and the coin counter at the top left.
TEST_F(GainEffectLook, CoinsFlyUpToTheirCounter) {
    gc->getEffect(1, [] {});
    frames(24);

    const auto shot = dir.path() / "gain_coins.png";
    ASSERT_TRUE(game->writeScreenshot(shot.string()));
    keep(shot);
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(game->readPicture(w, h, rgba));
    // Gold pixels in the middle band of the screen: the pieces in flight.
    int gold = 0;
    for (int y = h / 5; y < h * 4 / 5; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
            if (rgba[i] > 220 && rgba[i + 1] > 150 && rgba[i + 1] < 230 && rgba[i + 2] < 120) ++gold;
        }
    EXPECT_GT(gold, 100);
}

}  // namespace
