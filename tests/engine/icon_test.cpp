// Desktop icons fitted from pixel art: whole multiples keep every art pixel an exact block,
// smaller sizes blend neighbours without darkening toward transparent ones, and art that is
// not square sits centred on a transparent ground.
#include <gtest/gtest.h>

#include "engine/render/icon.h"

namespace {

constexpr eng::Rgba kRed{255, 0, 0, 255};
constexpr eng::Rgba kBlue{0, 0, 255, 255};

// A 2x2 checker of red and blue, top-left red.
eng::Bitmap checker() {
    eng::Bitmap art(2, 2);
    art.set(0, 0, kRed);
    art.set(1, 1, kRed);
    art.set(1, 0, kBlue);
    art.set(0, 1, kBlue);
    return art;
}

TEST(Icon, WholeMultiplesAreExactBlocks) {
    for (int size : {2, 4, 8}) {
        const eng::Bitmap icon = eng::fitIcon(checker(), size);
        ASSERT_EQ(icon.width(), size);
        ASSERT_EQ(icon.height(), size);
        const int block = size / 2;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                EXPECT_EQ(icon.at(x, y), ((x / block + y / block) % 2 == 0 ? kRed : kBlue))
                    << "size " << size << " at " << x << "," << y;
    }
}

TEST(Icon, SmallerSizesBlendByCoverageAndAlpha) {
    struct Case {
        const char* what;
        eng::Rgba left, right;
        eng::Rgba expected;
    };
    const Case cases[] = {
        {"two colours average", kRed, kBlue, {128, 0, 128, 255}},
        {"a transparent neighbour only thins the colour", kRed, eng::kTransparent, {255, 0, 0, 128}},
        {"half alpha counts half", {255, 0, 0, 255}, {0, 0, 255, 85}, {191, 0, 64, 170}},
    };
    for (const Case& c : cases) {
        eng::Bitmap art(2, 2);
        art.fill(0, 0, 1, 2, c.left);
        art.fill(1, 0, 1, 2, c.right);
        EXPECT_EQ(eng::fitIcon(art, 1).at(0, 0), c.expected) << c.what;
    }
}

TEST(Icon, TallArtIsCentredOnTransparentGround) {
    eng::Bitmap tall(1, 2, kRed);
    const eng::Bitmap icon = eng::fitIcon(tall, 4);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(icon.at(0, y), eng::kTransparent);
        EXPECT_EQ(icon.at(1, y), kRed);
        EXPECT_EQ(icon.at(2, y), kRed);
        EXPECT_EQ(icon.at(3, y), eng::kTransparent);
    }
}

}  // namespace
