/*
 * Checks the path from sprite text files to packed atlas pages and PNG previews. Palette and
 * sprite text is parsed into sources, the sources are resolved into bitmaps with pivots and
 * borders, and the bitmaps are packed onto pages where frames are found by name. Problems are
 * collected in fault lists instead of stopping the work, so many tests look at the good output and
 * the faults together. The first groups use small inline sprites, the packing tests use generated
 * ones, and the last groups build atlases from folders, including the game's own art.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "build_config.h"
#include "engine/core/assets.h"
#include "engine/render/art_preview.h"
#include "engine/render/atlas.h"
#include "engine/render/bitmap.h"
#include "engine/render/pixel_art.h"
#include "support/temp_dir.h"

namespace {

using eng::ArtFault;
using eng::Bitmap;
using eng::Rgba;
using eng::SpriteArt;

// Passed to the parser as the file name and expected back in sprites and faults; readArt() parses
// text from memory, so no such file is needed.
const char* const kFile = "art/test.txt";

// The colours that the inline sprites are written in. Character 4 has alpha 0x80, which is 128, to
// cover half transparency; any character not set here, such as x or z, can serve as an unknown
// one.
eng::Palette testPalette() {
    std::vector<ArtFault> faults;
    eng::Palette p = eng::Palette::parse(
        "# test colours\n0 #000000 ink\n1 #ff0000 red\n2 #00ff00 green\n3 #0000ff blue\n"
        "4 #ffffff80 half white\n",
        "art/palette.txt", faults);
    EXPECT_TRUE(faults.empty());
    return p;
}

// What one piece of art text gave: the sprites that could be made and the faults met on the way.
// Both can be filled at once, since a fault in one sprite does not discard the others.
struct Read {
    std::vector<SpriteArt> sprites;
    std::vector<ArtFault> faults;

    const SpriteArt* find(const std::string& name) const {
        for (const SpriteArt& s : sprites)
            if (s.name == name) return &s;
        return nullptr;
    }
    std::string faultText() const {
        std::string out;
        for (const ArtFault& f : faults) out += f.text() + "\n";
        return out;
    }
};

// Parsing comes first and resolving second, because a variant may name a source that is written
// further down. Both stages add to the same fault list, so a test need not know which of them
// found a problem.
Read readArt(const std::string& text) {
    const eng::Palette palette = testPalette();
    Read r;
    const auto sources = eng::parseArt(text, kFile, palette, r.faults);
    r.sprites = eng::resolveArt(sources, palette, r.faults);
    return r;
}

// A sprite's pixels, back as the palette characters of testPalette().
std::vector<std::string> charsOf(const Bitmap& image) {
    const eng::Palette palette = testPalette();
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            const Rgba c = image.at(x, y);
            // A colour that is not in the palette stays a question mark, so a wrong pixel shows up
            // in the compared rows instead of passing for a neighbour.
            char found = '?';
            if (c.a == 0) found = '.';
            for (char ch : palette.characters())
                if (palette.colour(ch) == c) found = ch;
            row += found;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(ArtPalette, ReadsColoursAndRefusesBadLines) {
    const eng::Palette p = testPalette();
    EXPECT_EQ(p.colour('1'), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(p.colour('4'), (Rgba{255, 255, 255, 128}));
    EXPECT_EQ(p.colour('.'), eng::kTransparent);
    // A character without a colour gives an empty optional, which differs from the dot, whose
    // colour is transparent.
    EXPECT_FALSE(p.colour('9').has_value());
    EXPECT_EQ(p.name('4'), "half white");

    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"0 #000000\nab #ffffff\n", 2, "one character"},
        {"0 #000000\n1\n", 2, "has no colour"},
        {"0 #000000\n1 #ff00\n", 2, "not a colour"},
        {"0 #000000\n1 #gg0000\n", 2, "not a colour"},
        {"0 #000000\n\n0 #ffffff\n", 3, "already set on line 1"},
        {"0 #000000\n. #ffffff\n", 2, "always transparent"},
        {"# nothing\n", 0, "sets no colours"},
    };
    for (const Case& c : cases) {
        std::vector<ArtFault> faults;
        eng::Palette::parse(c.text, "art/palette.txt", faults);
        // Exactly one fault is wanted, so a bad line must not set off a second message; the check
        // also guards the reads of the first entry below.
        ASSERT_EQ(faults.size(), 1u) << c.text;
        EXPECT_EQ(faults[0].file, "art/palette.txt");
        EXPECT_EQ(faults[0].line, c.line) << c.text;
        EXPECT_NE(faults[0].message.find(c.message), std::string::npos) << faults[0].text();
    }
}

TEST(ArtParse, ReadsGoodSprites) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::string, std::pair<int, int>>> sprites;  // name, width x height
    };
    // Each size is width by height, so the row 012 is a 3 by 1 sprite. Comments, carriage returns
    // and trailing spaces must not add to the grid, while rows and columns of dots do count
    // towards it.
    const Case cases[] = {
        {"one sprite", "sprite dot\n1\n", {{"dot", {1, 1}}}},
        {"blank line between",
         "sprite a\n01\n10\n\nsprite b\n012\n",
         {{"a", {2, 2}}, {"b", {3, 1}}}},
        {"next sprite right after a grid",
         "sprite a\n11\nsprite b\n2\n",
         {{"a", {2, 1}}, {"b", {1, 1}}}},
        {"comments inside a grid", "# head\nsprite a\n11\n# middle\n22\n", {{"a", {2, 2}}}},
        {"windows line ends and trailing spaces", "sprite a\r\n1.1  \r\n.1.\r\n", {{"a", {3, 2}}}},
        {"variant declared before its source",
         "variant b from a\nswap 1>2\n\nsprite a\n1\n",
         {{"b", {1, 1}}, {"a", {1, 1}}}},
        {"variant of a variant",
         "sprite a\n12\nvariant b from a\nswap 1>3\nvariant c from b\nflip x\n",
         {{"a", {2, 1}}, {"b", {2, 1}}, {"c", {2, 1}}}},
        {"transparent edges kept", "sprite a\n...\n.1.\n...\n", {{"a", {3, 3}}}},
    };
    for (const Case& c : cases) {
        const Read r = readArt(c.text);
        EXPECT_TRUE(r.faults.empty()) << c.what << "\n" << r.faultText();
        // The count is compared as well as the names, so an extra sprite made by mistake fails the
        // case.
        ASSERT_EQ(r.sprites.size(), c.sprites.size()) << c.what;
        for (const auto& [name, size] : c.sprites) {
            const SpriteArt* s = r.find(name);
            ASSERT_NE(s, nullptr) << c.what << ": " << name;
            EXPECT_EQ(s->image.width(), size.first) << c.what << ": " << name;
            EXPECT_EQ(s->image.height(), size.second) << c.what << ": " << name;
            EXPECT_EQ(s->file, kFile);
        }
    }
}

TEST(ArtParse, BadInputNamesFileLineAndSprite) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        const char* sprite;
        const char* message;
    };
    const Case cases[] = {
        {"ragged row", "sprite a\n111\n11\n", 3, "a", "2 pixels wide, the first row is 3"},
        {"unknown character", "sprite a\n11\n1x\n", 3, "a", "unknown character 'x' in column 2"},
        {"space inside a row", "sprite a\n11\n1 1\n", 3, "a", "spaces"},
        {"duplicate name", "sprite a\n1\n\nsprite a\n2\n", 4, "a",
         "already defined at art/test.txt:1"},
        {"missing recolour source", "sprite a\n1\n\nvariant b from c\nswap 1>2\n", 4, "b",
         "no sprite 'c'"},
        {"variant of a broken sprite", "sprite a\n1x\n\nvariant b from a\n", 4, "b", "has faults"},
        {"variants in a cycle", "variant a from b\nvariant b from a\n", 1, "a", "made from itself"},
        {"unknown directive", "sprite a\nscale 2\n1\n", 2, "a", "unknown directive 'scale'"},
        {"pivot after the grid", "sprite a\n1\npivot center\n", 3, "a", "before the grid"},
        {"unknown pivot name", "sprite a\npivot middle\n1\n", 2, "a", "unknown pivot 'middle'"},
        {"border with a negative side", "sprite a\nborder 1 -1 1 1\n111\n", 2, "a",
         "none negative"},
        {"border wider than the sprite", "sprite a\nborder 2 0 2 0\n111\n", 1, "a", "does not fit"},
        {"swap written wrong", "sprite a\n1\nvariant b from a\nswap 1=2\n", 4, "b", "not a swap"},
        {"swap to an unknown colour", "sprite a\n1\nvariant b from a\nswap 1>z\n", 4, "b",
         "'z' is not in the palette"},
        {"flip on a drawn sprite", "sprite a\nflip x\n1\n", 2, "a", "belongs to a variant"},
        {"grid in a variant", "sprite a\n1\nvariant b from a\n11\n", 4, "b", "no grid of its own"},
        {"second grid after a blank line", "sprite a\n1\n\n2\n", 4, "a", "second grid"},
        {"row outside any sprite", "11\n", 1, "", "outside any sprite"},
        {"sprite without a grid", "sprite a\npivot feet\n\nsprite b\n1\n", 1, "a", "has no grid"},
        {"name not lowerCamelCase", "sprite Big_one\n1\n", 1, "Big_one", "lowerCamelCase"},
        {"name with a dash", "sprite big-one\n1\n", 1, "big-one", "lowerCamelCase"},
        {"variant line without 'from'", "sprite a\n1\nvariant b a\n", 3, "b",
         "variant <name> from"},
        {"alias after the grid", "sprite a\n1\nalias A_1\n", 3, "a", "before the grid"},
        {"alias with a dash", "sprite a\nalias Big-one\n1\n", 2, "a", "alias <name>"},
        {"alias of two sprites", "sprite a\nalias A_1\n1\n\nsprite b\nalias A_1\n2\n", 5, "b",
         "alias 'A_1' is already a name at art/test.txt:1"},
        {"alias that hides a sprite", "sprite a\n1\n\nsprite b\nalias a\n2\n", 4, "b",
         "alias 'a' is already a name at art/test.txt:1"},
        {"fully transparent", "sprite a\n..\n..\n", 1, "a", "fully transparent"},
        {"swapped to nothing", "sprite a\n1\nvariant b from a\nswap 1>.\n", 3, "b",
         "fully transparent"},
    };
    for (const Case& c : cases) {
        const Read r = readArt(c.text);
        // The first fault about the sprite in question (a variant's source may have its own).
        const auto it = std::find_if(r.faults.begin(), r.faults.end(),
                                     [&](const ArtFault& f) { return f.sprite == c.sprite; });
        // The search result is dereferenced next, so the test has to stop here when no fault names
        // the sprite.
        ASSERT_NE(it, r.faults.end()) << c.what << "\n" << r.faultText();
        const ArtFault& f = *it;
        EXPECT_EQ(f.file, kFile) << c.what;
        EXPECT_EQ(f.line, c.line) << c.what << ": " << f.text();
        EXPECT_EQ(f.sprite, c.sprite) << c.what << ": " << f.text();
        EXPECT_NE(f.message.find(c.message), std::string::npos) << c.what << ": " << f.text();
        // The one line a person reads carries all three.
        const std::string line = f.text();
        // Searching backwards from position 0 can only match at the start, so this holds only if
        // the text begins with the file and line.
        EXPECT_EQ(line.rfind(std::string(kFile) + ":" + std::to_string(c.line), 0), 0u)
            << c.what << ": " << line;
        // A row outside any sprite has no name to report, so only the file and line are asked of
        // it.
        if (*c.sprite) {
            EXPECT_NE(line.find("sprite '" + std::string(c.sprite) + "'"), std::string::npos);
        }
    }
}

TEST(ArtParse, AFaultyFileStillGivesItsGoodSprites) {
    // The x in sprite b is one fault, and d, made from b, is the second. Both are left out of the
    // result, while a and c, on either side of b, come through.
    const Read r = readArt("sprite a\n1\n\nsprite b\n1x\n\nsprite c\n22\nvariant d from b\n");
    EXPECT_NE(r.find("a"), nullptr);
    EXPECT_NE(r.find("c"), nullptr);
    EXPECT_EQ(r.find("b"), nullptr);
    EXPECT_EQ(r.find("d"), nullptr);
    EXPECT_EQ(r.faults.size(), 2u) << r.faultText();
}

TEST(ArtParse, PivotsAndBorders) {
    struct Case {
        const char* header;
        eng::Vec2 pivot;
        eng::NineSlice border;
    };
    // A 4x8 grid: pixel pivots count from its top-left corner, the normalised pivot from its
    // bottom-left, y up.
    const Case cases[] = {
        {"", {0.5f, 0.5f}, {}},
        {"pivot center\n", {0.5f, 0.5f}, {}},
        {"pivot feet\n", {0.5f, 0}, {}},
        {"pivot top\n", {0.5f, 1}, {}},
        {"pivot left\n", {0, 0.5f}, {}},
        {"pivot 2 8\n", {0.5f, 0}, {}},
        {"pivot 1 2\n", {0.25f, 0.75f}, {}},
        {"pivot 0.5 -4\n", {0.125f, 1.5f}, {}},
        {"border 1 2 3 4\n", {0.5f, 0.5f}, {1, 2, 3, 4}},
        {"pivot 4 0\nborder 0 8 0 0\n", {1, 1}, {0, 8, 0, 0}},
    };
    // With the grid 4 wide and 8 high, pivot 1 2 gives x = 1 / 4 = 0.25 and y = 1 - 2 / 8 = 0.75.
    // A pivot may lie outside the picture: 0.5 -4 gives 0.125 and 1 + 4 / 8 = 1.5. A border side
    // may be as long as the whole sprite, as the 8 in the last case shows, but no longer.
    for (const Case& c : cases) {
        const Read r = readArt(std::string("sprite a\n") + c.header + "1111\n1111\n1111\n1111\n" +
                               "1111\n1111\n1111\n1111\n");
        ASSERT_EQ(r.sprites.size(), 1u) << c.header << r.faultText();
        EXPECT_FLOAT_EQ(r.sprites[0].pivot.x, c.pivot.x) << c.header;
        EXPECT_FLOAT_EQ(r.sprites[0].pivot.y, c.pivot.y) << c.header;
        EXPECT_EQ(r.sprites[0].border, c.border) << c.header;
    }
}

// A small asymmetric sprite: every recolour and flip moves a pixel somewhere it can be seen.
class ArtVariant : public ::testing::Test {
protected:
    // The grid is 3 by 3, so the pivot 1 3 becomes x = 1/3 and y = 0. The left and right border
    // sides differ, and so do the top and bottom ones, so that a flip which forgot to exchange
    // them would be noticed.
    const std::string source =
        "sprite flag\n"
        "pivot 1 3\n"
        "border 1 0 2 1\n"
        "012\n"
        "1..\n"
        "3..\n";

    Read with(const std::string& variant) const { return readArt(source + "\n" + variant); }
};

TEST_F(ArtVariant, RecolourAndFlipGiveExpectedPixels) {
    struct Case {
        const char* variant;
        std::vector<std::string> pixels;
        eng::Vec2 pivot;
        eng::NineSlice border;
    };
    // The swaps of one line all read the original pixels. With 1>2 2>1 the row 012 becomes 021;
    // applied one after the other they would give 022 and then 011. In the same way the 0 that
    // becomes 3 in the second case is not then cleared by 3>. as the old 3 is. A flip mirrors the
    // inherited pivot and border too: flip x takes 1/3 to 2/3 and exchanges the first and third
    // sides.
    const Case cases[] = {
        {"swap 1>2 2>1", {"021", "2..", "3.."}, {1.0f / 3, 0}, {1, 0, 2, 1}},
        {"swap 0>3 3>.", {"312", "1..", "..."}, {1.0f / 3, 0}, {1, 0, 2, 1}},
        {"flip x", {"210", "..1", "..3"}, {2.0f / 3, 0}, {2, 0, 1, 1}},
        {"flip y", {"3..", "1..", "012"}, {1.0f / 3, 1}, {1, 1, 2, 0}},
        {"flip xy\nswap 3>0", {"..0", "..1", "210"}, {2.0f / 3, 1}, {2, 1, 1, 0}},
        // Its own pivot and border are in the flipped picture's own pixels.
        {"flip x\npivot 3 0\nborder 0 0 0 0", {"210", "..1", "..3"}, {1, 1}, {}},
    };
    for (const Case& c : cases) {
        const Read r = with(std::string("variant flagB from flag\n") + c.variant + "\n");
        const SpriteArt* v = r.find("flagB");
        ASSERT_NE(v, nullptr) << c.variant << "\n" << r.faultText();
        EXPECT_EQ(charsOf(v->image), c.pixels) << c.variant;
        EXPECT_FLOAT_EQ(v->pivot.x, c.pivot.x) << c.variant;
        EXPECT_FLOAT_EQ(v->pivot.y, c.pivot.y) << c.variant;
        EXPECT_EQ(v->border, c.border) << c.variant;
        // The source itself is untouched.
        EXPECT_EQ(charsOf(r.find("flag")->image), (std::vector<std::string>{"012", "1..", "3.."}));
    }
}

TEST_F(ArtVariant, ChainedVariantsApplyInOrder) {
    // b swaps 1 to 2, then c flips b and swaps its 2s (the former 1s) to 0.
    const Read r = with("variant c from b\nflip x\nswap 2>0\n\nvariant b from flag\nswap 1>2\n");
    ASSERT_NE(r.find("c"), nullptr) << r.faultText();
    EXPECT_EQ(charsOf(r.find("b")->image), (std::vector<std::string>{"022", "2..", "3.."}));
    EXPECT_EQ(charsOf(r.find("c")->image), (std::vector<std::string>{"000", "..0", "..3"}));
}

TEST(ArtParse, HalfTransparentColoursKeepTheirAlpha) {
    // A half transparent pixel is neither made opaque nor taken for an empty one, and its colour
    // is not multiplied by its alpha: white stays 255.
    const Read r = readArt("sprite glow\n4\n");
    ASSERT_EQ(r.sprites.size(), 1u);
    EXPECT_EQ(r.sprites[0].image.at(0, 0), (Rgba{255, 255, 255, 128}));
}

// Sprites of many sizes, each filled with a pattern of its own, packed onto small pages so
// that several pages, full shelves and awkward gaps all happen.
class AtlasPacking : public ::testing::Test {
protected:
    // The generator is seeded and its sequence is fixed by the standard, so a failing layout can
    // be repeated. Red holds the sprite's number and green and blue the pixel's place, which makes
    // each pixel traceable to its origin. Sides run from 1 to 30, so the largest place value is 29
    // * 8 = 232 and fits a byte; sprite numbers stay distinct up to 256 sprites.
    static std::vector<SpriteArt> makeSprites(int count, unsigned seed) {
        std::mt19937 random(seed);
        std::vector<SpriteArt> out;
        for (int i = 0; i < count; ++i) {
            const int w = 1 + static_cast<int>(random() % 30),
                      h = 1 + static_cast<int>(random() % 30);
            SpriteArt s;
            s.name = "s" + std::to_string(i);
            s.image = Bitmap(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    s.image.set(x, y,
                                {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(x * 8),
                                 static_cast<std::uint8_t>(y * 8), 255});
            out.push_back(std::move(s));
        }
        return out;
    }
    // A power of two has a single bit set, so 64 & 63 is 0 while 96 & 95 is 64. Zero would pass
    // the bit test and is ruled out first.
    static bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }
};

TEST_F(AtlasPacking, NeverOverlapsKeepsPaddingAndMapsBack) {
    struct Case {
        int count;
        int maxPage;
        int padding;
    };
    // The cases range from many sprites on small pages to a single sprite with a very large limit,
    // and one has no padding, where sprites may touch but still not overlap.
    const Case cases[] = {{150, 128, 1}, {60, 64, 2}, {40, 256, 1}, {80, 64, 0}, {1, 2048, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " sprites, pages up to " << c.maxPage
                                        << ", padding " << c.padding);
        const std::vector<SpriteArt> sprites = makeSprites(c.count, 7u + c.count);
        const eng::SpriteAtlas atlas =
            eng::SpriteAtlas::pack("test", sprites, {c.maxPage, c.padding});
        EXPECT_TRUE(atlas.faults().empty());
        ASSERT_EQ(atlas.frames().size(), sprites.size());
        for (const Bitmap& page : atlas.pages()) {
            EXPECT_TRUE(powerOfTwo(page.width()) && powerOfTwo(page.height()))
                << page.width() << "x" << page.height();
            EXPECT_LE(page.width(), c.maxPage);
            EXPECT_LE(page.height(), c.maxPage);
        }
        // One empty mask per page, of the same size, records which pixels are claimed. It serves
        // twice: to catch a second sprite on a claimed pixel, and afterwards to find pixels that
        // no sprite owns.
        std::vector<Bitmap> covered;
        for (const Bitmap& page : atlas.pages()) covered.emplace_back(page.width(), page.height());

        for (const SpriteArt& s : sprites) {
            const eng::SpriteFrame* f = atlas.find(s.name);
            ASSERT_NE(f, nullptr) << s.name;
            ASSERT_GE(f->page, 0);
            ASSERT_LT(f->page, static_cast<int>(atlas.pages().size()));
            const Bitmap& page = atlas.pages()[static_cast<std::size_t>(f->page)];
            EXPECT_EQ(f->width, s.image.width());
            EXPECT_EQ(f->height, s.image.height());
            EXPECT_GE(f->rect.x, 0);
            EXPECT_GE(f->rect.y, 0);
            EXPECT_LE(f->rect.x + f->rect.width, page.width()) << s.name;
            EXPECT_LE(f->rect.y + f->rect.height, page.height()) << s.name;
            // Every pixel of the sprite is in its rect, and nothing else wrote there: the
            // rects grown by the padding never meet.
            Bitmap& mask = covered[static_cast<std::size_t>(f->page)];
            // The scan begins outside the rect by the padding, so it covers the sprite and the
            // band around it. The generated sprites are opaque, so a neighbour reaching into the
            // band shows as a pixel with alpha. Band pixels beyond the page edge are skipped,
            // since a sprite may lie right at the edge.
            for (int y = -c.padding; y < f->rect.height + c.padding; ++y)
                for (int x = -c.padding; x < f->rect.width + c.padding; ++x) {
                    const int px = f->rect.x + x, py = f->rect.y + y;
                    const bool inside = x >= 0 && y >= 0 && x < f->rect.width && y < f->rect.height;
                    if (inside) {
                        ASSERT_EQ(page.at(px, py), s.image.at(x, y))
                            << s.name << " at " << x << "," << y;
                        ASSERT_EQ(mask.at(px, py).a, 0) << s.name << " overlaps another sprite";
                        mask.set(px, py, {0, 0, 0, 255});
                    } else if (px >= 0 && py >= 0 && px < page.width() && py < page.height()) {
                        ASSERT_EQ(page.at(px, py).a, 0) << s.name << "'s padding is not clear";
                    }
                }
            // Sampling the UVs at each texel centre lands on the sprite's own pixels.
            const float pw = static_cast<float>(page.width()),
                        ph = static_cast<float>(page.height());
            // About three rows and three columns are sampled: a height of 30 gives rows 0, 10 and
            // 20. For sides under 3 the division gives 0, and the step is raised to 1 so that the
            // loop moves on.
            for (int y = 0; y < f->height; y += std::max(1, f->height / 3))
                for (int x = 0; x < f->width; x += std::max(1, f->width / 3)) {
                    // The half puts the sample in the middle of a texel, where rounding cannot tip
                    // it into the next one. For a sprite 4 wide at x 8 on a page 64 wide, column 1
                    // gives 8/64 + 4/64 * 1.5/4, which is 9.5 pixels and is cut to 9.
                    const float u = f->uv.u0 + (f->uv.u1 - f->uv.u0) * (x + 0.5f) / f->width;
                    const float v = f->uv.v0 + (f->uv.v1 - f->uv.v0) * (y + 0.5f) / f->height;
                    EXPECT_EQ(page.at(static_cast<int>(u * pw), static_cast<int>(v * ph)),
                              s.image.at(x, y))
                        << s.name;
                }
        }
        // The padding is only ever between sprites: no pixel outside every rect is set.
        for (std::size_t p = 0; p < atlas.pages().size(); ++p)
            for (int y = 0; y < atlas.pages()[p].height(); ++y)
                for (int x = 0; x < atlas.pages()[p].width(); ++x)
                    if (covered[p].at(x, y).a == 0) {
                        // A pixel that no sprite claimed must be clear, which catches stray writes
                        // further away than the padding band.
                        ASSERT_EQ(atlas.pages()[p].at(x, y).a, 0)
                            << "page " << p << " at " << x << "," << y;
                    }
    }
}

TEST_F(AtlasPacking, RefusesOnlyWhatNoPageCanHold) {
    // Five small sprites, one too wide by a single pixel and one that fills a page are packed
    // together, so the refusal of one must leave six frames.
    std::vector<SpriteArt> sprites = makeSprites(5, 3);
    SpriteArt wide;
    wide.name = "wide";
    wide.file = "art/x.txt";
    // The file and line are set by hand because this sprite never went through the parser; the
    // fault is expected to repeat them.
    wide.line = 9;
    wide.image = Bitmap(65, 2, {1, 2, 3, 255});
    sprites.push_back(wide);
    SpriteArt full;
    full.name = "full";
    full.image = Bitmap(64, 64, {4, 5, 6, 255});  // exactly one page, padding or not
    sprites.push_back(full);

    const eng::SpriteAtlas atlas = eng::SpriteAtlas::pack("test", sprites, {64, 1});
    ASSERT_EQ(atlas.faults().size(), 1u);
    EXPECT_EQ(atlas.faults()[0].sprite, "wide");
    EXPECT_EQ(atlas.faults()[0].text().rfind("art/x.txt:9: sprite 'wide'", 0), 0u);
    EXPECT_EQ(atlas.find("wide"), nullptr);
    ASSERT_NE(atlas.find("full"), nullptr);
    // The whole page is used from its corner. With a padding of 1 on the outer edges the sprite
    // would need 66 pixels and be refused, so padding is not asked for there.
    EXPECT_EQ(atlas.find("full")->rect, (eng::PixelRect{0, 0, 64, 64}));
    EXPECT_EQ(atlas.frames().size(), 6u);
}

TEST_F(AtlasPacking, ChoosesTheSmallestPageThatHoldsEverything) {
    struct Case {
        int count, size;
        int pageWidth, pageHeight;
    };
    // Two 15s and the pixel between them fit 32; two 16s need 33, so four of them line up on
    // a 128x16 page, the smallest that holds them. Of two pages of one area, the squarer wins.
    const Case cases[] = {{4, 15, 32, 32}, {4, 16, 128, 16}, {2, 15, 32, 16},
                          {2, 16, 64, 16}, {1, 1, 1, 1},     {3, 30, 64, 64}};
    // Three sprites of 30 need two rows, and 30 + 1 + 30 = 61 fits 64 both ways. Four of 16 in one
    // row need 4 * 16 + 3 = 67, hence a width of 128; that page has 2048 pixels, against 4096 for
    // two rows on 64 by 64.
    for (const Case& c : cases) {
        std::vector<SpriteArt> sprites;
        for (int i = 0; i < c.count; ++i) {
            SpriteArt s;
            s.name = "t" + std::to_string(i);
            s.image = Bitmap(c.size, c.size, {9, 9, 9, 255});
            sprites.push_back(s);
        }
        // No limits are passed, so the packer's default page size and padding apply, and the
        // expected sizes rest on a default padding of 1.
        const eng::SpriteAtlas atlas = eng::SpriteAtlas::pack("test", sprites);
        ASSERT_EQ(atlas.pages().size(), 1u);
        EXPECT_EQ(atlas.pages()[0].width(), c.pageWidth) << c.count << " of " << c.size;
        EXPECT_EQ(atlas.pages()[0].height(), c.pageHeight) << c.count << " of " << c.size;
    }
}

TEST(SpriteAtlas, BuildsFromAFolderAndReportsItsFaults) {
    test::TempDir dir;
    dir.write("art/palette.txt", "0 #000000 ink\n1 #ff0000 red\n");
    dir.write("art/kit/a.txt", "sprite zed\n11\n\nsprite alpha\npivot feet\n010\n");
    // The variant's source is in another file one folder up, so the sprites of the whole tree have
    // to be gathered before variants are resolved. The markdown file beside them holds valid
    // sprite text and must still be passed over.
    dir.write("art/kit/deeper/b.txt", "variant beta from alpha\nswap 0>1\n\nsprite bad\n1q\n");
    dir.write("art/kit/notes.md", "sprite ignored\n1\n");
    const eng::Assets assets(dir.path());
    const eng::SpriteAtlas atlas = eng::SpriteAtlas::build(assets, "art/kit", "image/kit/kit");

    EXPECT_EQ(atlas.path(), "image/kit/kit");
    // The names come back in alphabetical order although zed is declared first, and the faulty
    // sprite is not among them.
    EXPECT_EQ(atlas.names(), (std::vector<std::string>{"alpha", "beta", "zed"}));
    ASSERT_EQ(atlas.faults().size(), 1u);
    EXPECT_EQ(atlas.faults()[0].text().rfind("art/kit/deeper/b.txt:5: sprite 'bad'", 0), 0u)
        << atlas.faults()[0].text();
    const eng::SpriteFrame* beta = atlas.find("beta");
    ASSERT_NE(beta, nullptr);
    // The variant sets no pivot, so the 0 here is taken over from the feet of its source.
    EXPECT_FLOAT_EQ(beta->pivot.y, 0);
    const Bitmap pixels = atlas.crop(*beta);
    // The source row 010 with 0 swapped to 1 becomes 111, which is red throughout.
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixels.at(x, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(atlas.find("missing"), nullptr);
    // A name has to match in full; the beginning of an existing one finds nothing.
    EXPECT_EQ(atlas.find("alph"), nullptr);
}

// The game's data spells some sprite names its own way ("Orc_Shield_01"); an alias finds the
// sprite under that name as well as its own, variants included.
TEST(SpriteAtlas, AnAliasFindsTheSameFrame) {
    test::TempDir dir;
    dir.write("art/palette.txt", "0 #000000 ink\n1 #ff0000 red\n");
    dir.write("art/kit/a.txt",
              "sprite orcShield\nalias Orc_Shield_01\npivot feet\n010\n\n"
              "variant orcShieldRed from orcShield\nalias Orc_Shield_02\nswap 0>1\n");
    const eng::Assets assets(dir.path());
    // The variant has an alias of its own and does not take its source's, since one alias may
    // stand for one sprite only.
    const eng::SpriteAtlas atlas = eng::SpriteAtlas::build(assets, "art/kit", "image/kit/kit");
    EXPECT_TRUE(atlas.faults().empty());
    for (const auto& [name, alias] :
         {std::pair{"orcShield", "Orc_Shield_01"}, std::pair{"orcShieldRed", "Orc_Shield_02"}}) {
        const eng::SpriteFrame* own = atlas.find(name);
        const eng::SpriteFrame* aliased = atlas.find(alias);
        ASSERT_NE(own, nullptr) << name;
        ASSERT_NE(aliased, nullptr) << alias;
        // The place on the page is compared, which shows that an alias leads to the pixels already
        // packed and not to a second copy.
        EXPECT_EQ(aliased->rect, own->rect) << alias;
        EXPECT_EQ(aliased->page, own->page) << alias;
        EXPECT_FLOAT_EQ(aliased->pivot.y, 0) << alias;
    }
    EXPECT_EQ(atlas.find("Orc_Shield_03"), nullptr);
}

TEST(SpriteAtlas, AMissingPaletteOrFolderIsAFault) {
    test::TempDir dir;
    const eng::Assets assets(dir.path());
    // The folder is empty, so the palette and the art are both absent. Each is reported, the
    // palette first, and the missing palette does not end the build before the folder is looked
    // at.
    const eng::SpriteAtlas atlas = eng::SpriteAtlas::build(assets, "art/none", "image/none");
    ASSERT_EQ(atlas.faults().size(), 2u);
    EXPECT_EQ(atlas.faults()[0].text(), "art/palette.txt: the palette is missing");
    EXPECT_NE(atlas.faults()[1].text().find("art/none"), std::string::npos);
    EXPECT_TRUE(atlas.pages().empty());
}

// The game's own art, as it is in assets/art.
class RealArt : public ::testing::Test {
protected:
    // The library is built once for the suite and shared, since its tests only read from it. It is
    // made in the suite's set-up, so it must not be used before that or after the tear-down, which
    // sets the pointer back to null.
    static void SetUpTestSuite() { library = new eng::AtlasLibrary(eng::Assets(build::assetsDir)); }
    static void TearDownTestSuite() {
        delete library;
        library = nullptr;
    }
    static const eng::SpriteAtlas& atlas(const char* path) {
        const eng::SpriteAtlas* a = library->find(path);
        EXPECT_NE(a, nullptr) << path;
        static const eng::SpriteAtlas empty;
        return a ? *a : empty;
    }
    static inline eng::AtlasLibrary* library = nullptr;
};

TEST_F(RealArt, BuildsWithoutFaults) {
    std::string text;
    // The fault texts are joined first, so one failed run lists everything wrong in the art and
    // not just the first problem.
    for (const ArtFault& f : library->faults()) text += f.text() + "\n";
    EXPECT_TRUE(library->faults().empty()) << text;
    for (const eng::SpriteAtlas& a : library->atlases()) {
        EXPECT_FALSE(a.frames().empty()) << a.path();
        for (const Bitmap& page : a.pages()) {
            EXPECT_LE(page.width(), 2048);
            EXPECT_LE(page.height(), 2048);
        }
    }
    // Addresses are compared, so the lookup has to return the library's own atlas and not a copy,
    // and the interface atlas has to come first in the list.
    EXPECT_EQ(library->find("image/ui/ui"), &library->atlases()[0]);
    EXPECT_EQ(library->find("nope"), nullptr);
    EXPECT_NE(library->frame("image/ui/ui", "white"), nullptr);
    EXPECT_EQ(library->frame("image/ui/ui", "iconNothing"), nullptr);
}

TEST_F(RealArt, HoldsTheSpritesTheGameNames) {
    struct Case {
        const char* atlas;
        std::vector<const char*> names;
    };
    // These names are looked up as plain text, so renaming a sprite in the art shows only when it
    // is searched for. Each missing one is reported without ending the test, which gives the full
    // list in one run.
    const Case cases[] = {
        {"image/ui/ui",
         {"panel",
          "panelLight",
          "button",
          "buttonPressed",
          "buttonRound",
          "buttonRoundPressed",
          "sliderTrack",
          "sliderFill",
          "sliderHandle",
          "toggleBox",
          "toggleCheck",
          "dropdown",
          "dropdownArrow",
          "inputField",
          "inputCaret",
          "scrollFrame",
          "scrollBar",
          "scrollThumb",
          "tip",
          "speechBubble",
          "dialog",
          "white",
          "iconCoin",
          "iconRing",
          "iconExp",
          "iconStone",
          "iconHeart",
          "iconSkull",
          "iconLock",
          "iconGear",
          "iconStar",
          "iconClose",
          "iconArrowLeft",
          "iconArrowRight",
          "iconArrowUp",
          "iconPause",
          "cardFrameBlue",
          "cardFramePurple",
          "cardFrameOrange",
          "cardFrameGrey",
          "healthBarFrame",
          "healthBarFill"}},
        {"image/skill/skill",
         {"skillFireball", "skillLightning", "skillIceShard", "skillHeal", "skillShield",
          "skillWind", "skillRain", "skillSnow", "skillArrowVolley", "skillHolyLight",
          "skillPoison", "skillMeteor", "blessingFrame"}},
        {"Rigmo/move/rigmo",
         {"torso",       "torsoRed",    "torsoBlue", "torsoGold", "head",       "legLeft",
          "legRight",    "armLeft",     "armRight",  "helmetCap", "helmetIron", "sword",
          "spear",       "bow",         "shield",    "banner",    "statue",     "groundTile",
          "groundTile2", "groundTile3", "circle"}},
    };
    for (const Case& c : cases)
        for (const char* name : c.names)
            EXPECT_NE(atlas(c.atlas).find(name), nullptr) << c.atlas << ": " << name;
}

TEST_F(RealArt, KeepsTheSizesOfTheLook) {
    struct Case {
        const char* atlas;
        const char* prefix;  // every sprite whose name starts so
        int width, height;
    };
    const Case cases[] = {
        {"image/skill/skill", "skill", 16, 16},     {"image/skill/skill", "blessingFrame", 20, 20},
        {"image/ui/ui", "cardFrame", 20, 20},       {"image/ui/ui", "white", 1, 1},
        {"Rigmo/move/rigmo", "groundTile", 16, 16}, {"Rigmo/move/rigmo", "statue", 32, 56},
    };
    for (const Case& c : cases) {
        int seen = 0;
        for (const eng::SpriteFrame& f : atlas(c.atlas).frames()) {
            // Only names that begin with the prefix are measured, so groundTile also takes in
            // groundTile2 and groundTile3, and a numbered sprite added later is checked without
            // changing the table.
            if (f.name.rfind(c.prefix, 0) != 0) continue;
            ++seen;
            EXPECT_EQ(f.width, c.width) << f.name;
            EXPECT_EQ(f.height, c.height) << f.name;
        }
        // Without this count a prefix that matches nothing would pass, as the loop would have
        // measured no sprite.
        EXPECT_GT(seen, 0) << c.prefix;
    }
    // Panels stretch: each of these has a 9-slice border that leaves a middle to stretch.
    for (const char* name : {"panel", "panelLight", "button", "buttonPressed", "tip", "dialog",
                             "speechBubble", "sliderTrack", "sliderFill", "inputField",
                             "scrollFrame", "healthBarFrame", "healthBarFill"}) {
        const eng::SpriteFrame* f = atlas("image/ui/ui").find(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_TRUE(f->border.any()) << name;
        // The comparison is strict: two sides that add up to the full width would leave no column
        // to stretch, so at least one pixel has to remain between them.
        EXPECT_LT(f->border.left + f->border.right, f->width) << name;
        EXPECT_LT(f->border.top + f->border.bottom, f->height) << name;
    }
}

TEST_F(RealArt, KitRecoloursKeepTheSilhouetteAndChangeTheColour) {
    const eng::SpriteAtlas& rig = atlas("Rigmo/move/rigmo");
    const eng::SpriteAtlas& ui = atlas("image/ui/ui");
    struct Case {
        const eng::SpriteAtlas* atlas;
        const char* base;
        std::vector<const char*> recolours;
    };
    // The first name is the sprite that the others are measured against. The helmets are compared
    // with the red one, since this set has no plain helmet.
    const Case cases[] = {
        {&rig, "torso", {"torsoRed", "torsoBlue", "torsoGold"}},
        {&rig, "helmetRed", {"helmetBlue", "helmetGold"}},
        {&rig, "shield", {"shieldRed", "shieldBlue", "shieldGold"}},
        {&rig, "banner", {"bannerRed", "bannerBlue", "bannerGold"}},
        {&ui, "cardFrameBlue", {"cardFramePurple", "cardFrameOrange", "cardFrameGrey"}},
    };
    for (const Case& c : cases) {
        const eng::SpriteFrame* base = c.atlas->find(c.base);
        ASSERT_NE(base, nullptr) << c.base;
        // The pictures are cut out of their pages, because a base and its recolours lie at
        // different places, perhaps on different pages, and can only be compared pixel by pixel
        // from their own corners.
        const Bitmap a = c.atlas->crop(*base);
        for (const char* name : c.recolours) {
            const eng::SpriteFrame* f = c.atlas->find(name);
            ASSERT_NE(f, nullptr) << name;
            const Bitmap b = c.atlas->crop(*f);
            // The loops below read both pictures with the first one's size, so unequal sizes have
            // to stop the test here.
            ASSERT_EQ(b.width(), a.width()) << name;
            ASSERT_EQ(b.height(), a.height()) << name;
            int changed = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    // Equal alpha at each pixel means the same outline. Colours are only counted,
                    // as a recolour may leave some of them alone, but at least one pixel has to
                    // differ.
                    EXPECT_EQ(a.at(x, y).a, b.at(x, y).a) << name << " at " << x << "," << y;
                    if (!(a.at(x, y) == b.at(x, y))) ++changed;
                }
            EXPECT_GT(changed, 0) << name << " looks the same as " << c.base;
        }
    }
}

TEST(ArtPreview, WritesPagesAndSheetsAsPng) {
    test::TempDir dir;
    std::vector<SpriteArt> sprites;
    for (int i = 0; i < 3; ++i) {
        SpriteArt s;
        s.name = "sprite" + std::to_string(i);
        // The sprites are 4, 5 and 6 wide and of one colour, so that their pixels can be counted
        // on the sheet without knowing where each is placed.
        s.image = Bitmap(4 + i, 3, {200, 100, 50, 255});
        s.border = {1, 1, 1, 1};
        sprites.push_back(s);
    }
    const eng::SpriteAtlas atlas = eng::SpriteAtlas::pack("image/test/test", sprites);
    const auto files = eng::writeArtPreview(atlas, dir.path() / "out", 4);
    ASSERT_EQ(files.size(), 2u);
    // The file names are built from the last part of the atlas path, here test, and the pages come
    // before the sheet in the returned list.
    EXPECT_EQ(files[0].filename(), "test-page0.png");
    EXPECT_EQ(files[1].filename(), "test-sheet.png");

    // A PNG begins with its signature, then the header chunk with the size, big-endian.
    auto header = [](const std::filesystem::path& file) {
        // The 24 bytes are the 8 of the signature, 4 for the chunk's length, 4 for its type, and 4
        // each for width and height. The width is therefore at offset 16 and the height at 20.
        std::ifstream in(file, std::ios::binary);
        std::vector<unsigned char> bytes(24);
        in.read(reinterpret_cast<char*>(bytes.data()), 24);
        EXPECT_TRUE(in.good()) << file;
        return bytes;
    };
    const std::vector<unsigned char> page = header(files[0]);
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), page.begin()));
    // The first byte is the most significant: 0, 0, 1, 0 gives 256.
    auto be32 = [](const std::vector<unsigned char>& b, int at) {
        return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
    };
    EXPECT_EQ(be32(page, 16), atlas.pages()[0].width());
    EXPECT_EQ(be32(page, 20), atlas.pages()[0].height());

    // The sheet shows each sprite scaled up by 4: its colour covers 16 pixels per art pixel.
    const Bitmap sheet = eng::contactSheet(atlas, 4);
    const std::vector<unsigned char> sheetHeader = header(files[1]);
    EXPECT_EQ(be32(sheetHeader, 16), sheet.width());
    int pixels = 0;
    for (int y = 0; y + 4 <= sheet.height(); ++y)
        for (int x = 0; x + 4 <= sheet.width(); ++x)
            if (sheet.at(x, y) == (Rgba{200, 100, 50, 255})) ++pixels;
    // The sprites have 15 columns and 3 rows between them, so 45 art pixels, and at 16 sheet
    // pixels each that is 720. Anything drawn over a sprite, or a label in the same colour, would
    // change the count.
    EXPECT_EQ(pixels, (4 + 5 + 6) * 3 * 16);
}

}  // namespace
