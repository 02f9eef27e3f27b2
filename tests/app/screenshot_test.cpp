#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/app.h"
#include "support/temp_dir.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Runs a scene headless for a while and takes its picture, or skips without GL.
Picture shoot(const std::string& scene, const std::filesystem::path& dataDir, int frames) {
    app::Options o;
    o.headless = true;
    o.scene = scene;
    o.frames = frames;
    o.seed = 5;
    o.dataDir = dataDir.string();
    o.screenshot = (dataDir / "shot.png").string();
    app::App game(o);
    EXPECT_TRUE(game.init());
    Picture p;
    if (!game.hasPicture()) return p;
    while (!game.finished()) game.frame(app::App::kHeadlessFrameTime);
    EXPECT_TRUE(game.readPicture(p.width, p.height, p.rgba));
    EXPECT_TRUE(std::filesystem::exists(dataDir / "shot.png"));
    return p;
}

TEST(Screenshot, GalleryIsDrawnAt1280x720AndIsNotBlank) {
    test::TempDir dir;
    const Picture p = shoot("gallery", dir.path(), 90);
    if (p.rgba.empty()) GTEST_SKIP() << "no GL on this machine";
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 720);
    std::map<std::uint32_t, int> counts;
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        ++counts[(std::uint32_t{p.rgba[i]} << 16) | (std::uint32_t{p.rgba[i + 1]} << 8) | p.rgba[i + 2]];
    int most = 0;
    for (const auto& [colour, n] : counts) most = std::max(most, n);
    // Sprites, widgets and text make many colours; no single colour may fill the picture.
    EXPECT_GT(counts.size(), 40u);
    EXPECT_LT(most, p.width * p.height * 7 / 10);
}

// Every unit's template on the meadow: the kits' colours show, not only the grass.
TEST(Screenshot, UnitsSceneDrawsEveryKitOverTheMeadow) {
    test::TempDir dir;
    const Picture p = shoot("units", dir.path(), 30);
    if (p.rgba.empty()) GTEST_SKIP() << "no GL on this machine";
    std::map<std::uint32_t, int> counts;
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4)
        ++counts[(std::uint32_t{p.rgba[i]} << 16) | (std::uint32_t{p.rgba[i + 1]} << 8) | p.rgba[i + 2]];
    const int meadow = counts[0x3e8e5a];
    EXPECT_GT(meadow, p.width * p.height / 2) << "the meadow is the background";
    EXPECT_LT(meadow, p.width * p.height * 95 / 100) << "units cover part of it";
    // Outlines, cloth, skin, steel and the elements' colours all turn up somewhere.
    for (std::uint32_t colour : {0x1a1c2cu, 0x5d275du, 0xb13e53u, 0xef7d57u, 0xffcd75u, 0xa7f070u, 0x38b764u,
                                 0x3b5dc9u, 0x41a6f6u, 0x73eff7u, 0xf4f4f4u, 0x94b0c2u, 0x566c86u, 0x333c57u})
        EXPECT_GT(counts[colour], 100) << std::hex << colour;
}

}  // namespace
