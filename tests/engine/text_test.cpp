/*
 * Follows text from UTF-8 bytes to pixels: decoding, parsing tags into runs, choosing a face,
 * laying out lines and drawing glyphs into atlas textures. The layout and atlas tests share a
 * fixture that builds a new texture store and font for each test, so glyphs cached by one test are
 * not seen by the next. Laying out text, or asking the font for a glyph, is what puts its pixels
 * in the atlas, and the atlas tests then read them back from the texture store. Coordinates grow
 * upwards, so a line further down has a smaller top.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/texture_store.h"
#include "engine/text/font.h"
#include "engine/text/text_layout.h"
#include "engine/text/utf8.h"

namespace {

using eng::Color;
using eng::Font;
using eng::FontFace;
using eng::HAlign;
using eng::TextLayout;
using eng::TextLayoutOptions;
using eng::TextRun;
using eng::VAlign;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

// --- UTF-8 -----------------------------------------------------------------------------------

TEST(Utf8, DecodesAndRefusesMalformedBytes) {
    struct Case {
        std::string bytes;
        std::u32string codepoints;
    };
    // Each malformed byte yields its own U+FFFD, so the two bytes of a cut-off sequence give two
    // and the three bytes of a surrogate give three. The literal after \xFF is split because a hex
    // escape would otherwise take in the following b as another digit.
    const Case cases[] = {
        {"abc", U"abc"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE5\xAE\x88\xE6\x8A\xA4", U"守护"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xFF"
         "b",
         U"a\uFFFDb"},
        {"\xE5\xAE", U"\uFFFD\uFFFD"},            // cut short
        {"\xC0\xAF", U"\uFFFD\uFFFD"},            // an overlong '/'
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eng::decodeUtf8(c.bytes), c.codepoints) << c.bytes;
        // Encoding can only be checked against the input when nothing was replaced: U+FFFD encodes
        // to its own three bytes, not to the malformed ones it stands for.
        if (c.codepoints.find(U'\uFFFD') == std::u32string::npos) {
            EXPECT_EQ(eng::encodeUtf8(c.codepoints), c.bytes);
        }
    }
}

// --- Rich text -------------------------------------------------------------------------------

TEST(RichText, ParsesTagsIntoRuns) {
    // The tag's last two hex digits are 80, which is 128 of 255, so the alpha is slightly above
    // one half.
    const Color halfGreen{0, 1, 0, 128.0f / 255};
    struct Case {
        const char* name;
        std::string text;
        std::vector<TextRun> runs;
    };
    // A run holds its text, an optional colour and a pixel size, where nullopt and 0 mean that no
    // tag set them. A closing tag ends its own kind even when another was opened later: after
    // </color> in the out-of-order case, y loses the red but stays at 32 until </size>. Tags that
    // are not understood stay in the text as written.
    const Case cases[] = {
        {"plain", "Guard the idol", {{U"Guard the idol", std::nullopt, 0}}},
        {"colour",
         "a<color=#ff0000>b</color>c",
         {{U"a", std::nullopt, 0}, {U"b", kRed, 0}, {U"c", std::nullopt, 0}}},
        {"colour with alpha", "<color=#00ff0080>x</color>", {{U"x", halfGreen, 0}}},
        {"nested size and colour",
         "<size=32>big <color=#0000ff>blue</color></size> small",
         {{U"big ", std::nullopt, 32}, {U"blue", kBlue, 32}, {U" small", std::nullopt, 0}}},
        {"tags closed out of order",
         "<color=#ff0000><size=32>x</color>y</size>z",
         {{U"x", kRed, 32}, {U"y", std::nullopt, 32}, {U"z", std::nullopt, 0}}},
        {"line breaks stay in the text", "one\ntwo", {{U"one\ntwo", std::nullopt, 0}}},
        {"unclosed tag lasts to the end", "<color=#ff0000>open", {{U"open", kRed, 0}}},
        {"unknown tag is text", "<b>bold</b>", {{U"<b>bold</b>", std::nullopt, 0}}},
        {"closing with nothing open is text", "</color>x", {{U"</color>x", std::nullopt, 0}}},
        {"colour by name is text", "<color=red>x", {{U"<color=red>x", std::nullopt, 0}}},
        {"bad size is text", "<size=big>x", {{U"<size=big>x", std::nullopt, 0}}},
        {"lone brackets are text", "1 < 2 > 0", {{U"1 < 2 > 0", std::nullopt, 0}}},
        {"Chinese inside a tag", "<color=#ff0000>神像</color>", {{U"神像", kRed, 0}}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::parseRichText(c.text), c.runs) << c.name;
}

TEST(RichText, SizesRoundToWholeMultiplesOfSixteen) {
    // The nearest multiple wins and halves go up: 40 / 16 is 2.5 and gives 3, while 23 / 16 is
    // about 1.44 and gives 1. The result never drops below 1 here, even for size 0.
    const std::pair<int, int> cases[] = {{16, 1}, {32, 2}, {48, 3}, {40, 3},
                                         {23, 1}, {24, 2}, {8, 1},  {0, 1}};
    for (const auto& [pixels, scale] : cases) EXPECT_EQ(eng::sizeToScale(pixels), scale) << pixels;
}

// --- Layout ----------------------------------------------------------------------------------

class TextTest : public ::testing::Test {
protected:
    // Must stay declared before font: members are initialised in declaration order, and font is
    // constructed from this store.
    eng::TextureStore textures;
    Font font{textures};

    void SetUp() override {
        // fonts-unifont is one of the build's packages (see the Makefile).
        ASSERT_TRUE(font.openUnifont()) << "GNU Unifont is not installed at " << eng::kUnifontDir;
    }

    TextLayout layout(const std::string& text, float width, HAlign h = HAlign::left,
                      VAlign v = VAlign::top, int scale = 1, float height = 100) {
        // The default height of 100 is where the expected tops of 100 in the tests below come
        // from, since the first line of top-aligned text starts at the upper edge of the box.
        TextLayoutOptions o;
        o.box = {width, height};
        o.horizontal = h;
        o.vertical = v;
        o.scale = scale;
        return eng::layoutText(font, eng::parseRichText(text), o);
    }

    // Each line's text without its trailing spaces.
    static std::vector<std::u32string> lines(const TextLayout& l) {
        std::vector<std::u32string> out;
        for (const auto& line : l.lines) {
            // begin and end are indices into the laid-out text, with end one past the last
            // character. The spaces at which a line was wrapped may fall within that range, so
            // they are trimmed before comparing.
            std::u32string s = l.text.substr(static_cast<std::size_t>(line.begin),
                                             static_cast<std::size_t>(line.end - line.begin));
            while (!s.empty() && s.back() == U' ') s.pop_back();
            out.push_back(s);
        }
        return out;
    }
};

TEST_F(TextTest, UnifontMetricsAreSixteenPixels) {
    // Ascent and descent add up to the line height, 14 + 2 = 16. The layout tests use the 14 to
    // get from a line's top to its baseline.
    EXPECT_EQ(font.ascent(), 14);
    EXPECT_EQ(font.descent(), 2);
    EXPECT_EQ(font.lineHeight(), 16);
    EXPECT_EQ(font.glyph(U'A', FontFace::standard).advance, 8);
    EXPECT_EQ(font.glyph(U'守', FontFace::standard).advance, 16);
    EXPECT_EQ(font.glyph(U'あ', FontFace::japanese).advance, 16);
    EXPECT_EQ(font.glyph(U' ', FontFace::standard).page, -1);  // no ink, no atlas cell
}

TEST_F(TextTest, AlignsLinesInTheBox) {
    // "abc" is 24 x 16 in a 200 x 100 box.
    struct Case {
        HAlign h;
        VAlign v;
        float x, top;
    };
    // Centring leaves (200 - 24) / 2 = 88 on the left, and right alignment leaves 200 - 24 = 176.
    // Vertically, the middle puts the top at (100 + 16) / 2 = 58, and the bottom puts it at 16,
    // one line height above zero.
    const Case cases[] = {
        {HAlign::left, VAlign::top, 0, 100},      {HAlign::center, VAlign::top, 88, 100},
        {HAlign::right, VAlign::top, 176, 100},   {HAlign::left, VAlign::middle, 0, 58},
        {HAlign::center, VAlign::bottom, 88, 16},
    };
    for (const auto& c : cases) {
        const TextLayout l = layout("abc", 200, c.h, c.v);
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_EQ(l.lines[0].x, c.x);
        EXPECT_EQ(l.lines[0].top, c.top);
        EXPECT_EQ(l.lines[0].baseline, c.top - 14);
        ASSERT_EQ(l.glyphs.size(), 3u);
        // Glyphs sit on whole units and follow each other by their advance.
        EXPECT_EQ(l.chars[1].x - l.chars[0].x, 8);
        // The rectangle covers the glyph's ink rather than its advance, so it starts at the line's
        // x plus the glyph's own left offset.
        EXPECT_EQ(l.glyphs[0].rect.x, c.x + static_cast<float>(l.glyphs[0].glyph.left));
    }
    // Centring an odd leftover still lands on a whole unit.
    const TextLayout odd = layout("abc", 201, HAlign::center);
    EXPECT_EQ(odd.lines[0].x, std::round(odd.lines[0].x));
}

TEST_F(TextTest, WrapsLatinAtSpacesAndChineseBetweenCharacters) {
    struct Case {
        const char* name;
        std::string text;
        float width;
        std::vector<std::u32string> lines;
    };
    // At width 80, "hello brave" would need 88, so it breaks after hello, while "brave new" needs
    // 72 and fits. When a character may not start a line, the one before it moves down too: 48 has
    // room for three kana, but ょ would then begin the next line, so し goes with it. The comma
    // pulls 起 down in the same way. A line that fills the width exactly does not wrap.
    const Case cases[] = {
        // 8 px a Latin letter, 16 px a Han character or kana.
        {"at spaces", "hello brave new world", 80, {U"hello", U"brave new", U"world"}},
        {"a word longer than the line", "abcdefghij", 40, {U"abcde", U"fghij"}},
        {"Chinese between any two", "我们一起守护神像", 64, {U"我们一起", U"守护神像"}},
        {"no small kana at a line start",
         "いっしょにまもろう",
         48,
         {U"いっ", U"しょに", U"まもろ", U"う"}},
        {"no comma at a line start", "我们一起，守护", 64, {U"我们一", U"起，守护"}},
        {"Latin then Chinese", "Hi你好", 32, {U"Hi你", U"好"}},
        {"exactly full", "abcd", 32, {U"abcd"}},
        {"explicit breaks", "a\n\nb", 200, {U"a", U"", U"b"}},
        {"no width never wraps", "hello brave new world", 0, {U"hello brave new world"}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines(layout(c.text, c.width)), c.lines) << c.name;

    // Every line of a wrapped paragraph fits the box.
    for (const auto& line : layout("the statue stands while the guards hold the line", 100).lines)
        EXPECT_LE(line.width, 100);
}

TEST_F(TextTest, SizesAreWholeMultiplesOfTheFont) {
    struct Case {
        int scale;
        float lineHeight, advance;
    };
    // Scale multiplies both the metrics and the drawn rectangle, while the glyph's own width and
    // height stay in unscaled font pixels.
    for (const Case c : {Case{1, 16, 8}, Case{2, 32, 16}, Case{3, 48, 24}}) {
        const TextLayout l = layout("AB", 400, HAlign::left, VAlign::top, c.scale);
        EXPECT_EQ(l.lines[0].height, c.lineHeight);
        EXPECT_EQ(l.chars[1].x - l.chars[0].x, c.advance);
        const auto& a = l.glyphs[0];
        EXPECT_EQ(a.rect.width, static_cast<float>(a.glyph.width * c.scale));
        EXPECT_EQ(a.rect.height, static_cast<float>(a.glyph.height * c.scale));
    }
    // A size tag makes its line as tall as its largest text and shares one baseline.
    const TextLayout mixed = layout("a<size=32>B</size>c\nd", 400);
    ASSERT_EQ(mixed.lines.size(), 2u);
    EXPECT_EQ(mixed.lines[0].height, 32);
    // The double-size B has an ascent of 2 * 14 = 28, and that sets the baseline for the whole
    // line, including the smaller a and c.
    EXPECT_EQ(mixed.lines[0].baseline, 100 - 28);
    EXPECT_EQ(mixed.lines[1].height, 16);
    EXPECT_EQ(mixed.chars[2].x - mixed.chars[1].x, 16);  // B is double width
    for (const auto& g : mixed.glyphs) {
        // Indices count characters with the tags removed: a is 0, B is 1, c is 2, the line break
        // is 3 and d is 4. So index 1 is the scaled glyph, and indices below 3 make up the first
        // line.
        const int scale = g.index == 1 ? 2 : 1;
        if (g.index < 3) {
            // The rectangle's upper edge minus the glyph's scaled rise above the baseline gives
            // the baseline back. It has to come out the same for both sizes.
            EXPECT_EQ(g.rect.y + g.rect.height - static_cast<float>(g.glyph.top * scale),
                      mixed.lines[0].baseline);
        }
    }
}

// Chinese and Japanese glyphs fill the whole 16 pixels: lines set edge to edge would touch, so
// each line after the first keeps a leading of 4 pixels times its own scale above it.
TEST_F(TextTest, LinesKeepALeadingBetweenThem) {
    struct Case {
        const char* name;
        std::string text;
        int scale;
        std::vector<float> tops;
        float height;
    };
    // For two lines, the second top is 100 - 16 - 4 = 80 and the total height is 16 + 4 + 16 = 36.
    // The gap takes the scale of the line below it: with a size 32 line underneath, it is 8, so
    // the top is 100 - 16 - 8 = 76 and the height 16 + 8 + 32 = 56.
    const Case cases[] = {
        {"one line has none", "守护", 1, {100}, 16},
        {"two lines", "守护\n神像", 1, {100, 80}, 36},
        {"three wrapped lines", "我们一起守护神像的光", 1, {100, 80, 60}, 56},
        {"double size doubles it", "守\n护", 2, {100, 60}, 72},
        {"a large line below keeps its own", "a\n<size=32>B</size>", 1, {100, 76}, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLayout l = layout(c.text, 64, HAlign::left, VAlign::top, c.scale);
        ASSERT_EQ(l.lines.size(), c.tops.size());
        for (std::size_t i = 0; i < c.tops.size(); ++i) EXPECT_EQ(l.lines[i].top, c.tops[i]) << i;
        EXPECT_EQ(l.size.y, c.height);
        // No two lines' ink touches: a glyph's lowest pixel stays above the next line's top.
        for (const auto& g : l.glyphs) {
            // A glyph knows its character's index, and the character knows its line. Glyphs on the
            // last line are skipped because nothing lies below them.
            const int line = l.chars[static_cast<std::size_t>(g.index)].line;
            if (line + 1 < static_cast<int>(l.lines.size())) {
                EXPECT_GT(g.rect.y, l.lines[static_cast<std::size_t>(line + 1)].top);
            }
        }
    }
    // Centred in the box, the block with its leading sits in the middle.
    const TextLayout middle = layout("守\n护", 64, HAlign::left, VAlign::middle);
    // The block is 36 high, so centring it in 100 puts its top at (100 + 36) / 2 = 68.
    EXPECT_EQ(middle.lines[0].top, 68);
}

TEST_F(TextTest, TagColoursKeepTheTextsAlpha) {
    TextLayoutOptions o;
    o.box = {200, 50};
    // The half alpha belongs to the whole text. The tag on b replaces the red, green and blue, but
    // its own full alpha must not make b opaque.
    o.color = {1, 1, 1, 0.5f};
    const TextLayout l = eng::layoutText(font, eng::parseRichText("a<color=#ff0000>b</color>"), o);
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_EQ(l.glyphs[0].color, (Color{1, 1, 1, 0.5f}));
    EXPECT_EQ(l.glyphs[1].color, (Color{1, 0, 0, 0.5f}));  // a fading label fades its red words
}

// --- The atlas -------------------------------------------------------------------------------

// Whether the atlas holds ink inside the glyph's cell.
bool hasInk(const eng::TextureStore& textures, const Font& font, const eng::Glyph& g) {
    const eng::Texture* t = textures.get(font.pageTexture(g.page));
    if (!t) return false;
    // Pixels are stored row by row with four bytes each, and offset 3 is the alpha. In a texture
    // 10 wide, the pixel at x 2, y 1 has its alpha at (1 * 10 + 2) * 4 + 3 = 51. One non-zero
    // alpha is enough to count as ink.
    for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x)
            if (t->rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(t->width) +
                         static_cast<std::size_t>(x)) *
                            4 +
                        3] > 0)
                return true;
    return false;
}

std::vector<std::uint8_t> cellPixels(const eng::TextureStore& textures, const Font& font,
                                     const eng::Glyph& g) {
    const eng::Texture* t = textures.get(font.pageTexture(g.page));
    // Collects the cell's alpha bytes row by row into a separate vector, so a snapshot taken now
    // can still be compared after the atlas texture has changed.
    std::vector<std::uint8_t> out;
    for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x)
            out.push_back(
                t->rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(t->width) +
                         static_cast<std::size_t>(x)) *
                            4 +
                        3]);
    return out;
}

TEST_F(TextTest, UsedGlyphsOfEveryScriptAreInTheAtlas) {
    struct Case {
        const char* language;
        std::string text;
        FontFace face;
    };
    const Case cases[] = {
        {"en", "Guard", FontFace::standard},
        {"zh-Hans", "守护神像", FontFace::standard},
        {"zh-Hant", "堅持陣線", FontFace::standard},
        {"ja", "城をまもれ", FontFace::japanese},
    };
    for (const auto& c : cases) {
        const std::u32string cps = eng::decodeUtf8(c.text);
        ASSERT_EQ(font.faceFor(c.language, cps), c.face) << c.language;
        // This has to run before the layout below, which is what caches the glyphs. The cases
        // share one font, so a character added to a case must not already occur in an earlier case
        // with the same face.
        for (char32_t cp : cps) EXPECT_FALSE(font.cached(cp, c.face));
        TextLayoutOptions o;
        o.box = {400, 50};
        o.face = c.face;
        const TextLayout l = eng::layoutText(font, eng::plainText(c.text), o);
        // Requires one glyph per character, so these texts must not contain spaces, which have no
        // ink.
        ASSERT_EQ(l.glyphs.size(), cps.size()) << c.language;
        for (const auto& g : l.glyphs) {
            EXPECT_TRUE(font.cached(l.text[static_cast<std::size_t>(g.index)], c.face));
            EXPECT_TRUE(hasInk(textures, font, g.glyph)) << c.language << " glyph " << g.index;
        }
    }
    // The Japanese face draws shared Han characters in their Japanese forms.
    const auto& zh = font.glyph(U'骨', FontFace::standard);
    const auto& ja = font.glyph(U'骨', FontFace::japanese);
    EXPECT_NE(cellPixels(textures, font, zh), cellPixels(textures, font, ja));
    // Latin is the same glyph in both faces and takes one atlas cell.
    EXPECT_EQ(font.glyph(U'G', FontFace::japanese).x, font.glyph(U'G', FontFace::standard).x);
}

TEST_F(TextTest, ChoosesTheJapaneseFaceByLanguageOrKana) {
    struct Case {
        const char* fontLanguage;
        const char* language;
        std::u32string text;
        FontFace face;
    };
    // The language given with the text decides first, even against kana or the font's own
    // language. Without one, a font language of ja selects the Japanese face for plain Han text.
    // With neither set, kana in the text is what tips the choice.
    const Case cases[] = {
        {"", "", U"こんにちは", FontFace::japanese},  // kana says Japanese
        {"", "", U"你好", FontFace::standard},
        {"", "", U"漢字", FontFace::standard},  // Han alone could be either: Chinese forms
        {"", "ja", U"漢字", FontFace::japanese},
        {"", "zh-Hans", U"こ", FontFace::standard},  // a named language wins over kana
        {"ja", "", U"漢字", FontFace::japanese},     // the player's language
        {"ja", "zh-Hant", U"漢字", FontFace::standard},
    };
    for (const auto& c : cases) {
        // The setting stays on the font, so each case sets it again, and an empty string clears
        // what an earlier case left.
        font.setLanguage(c.fontLanguage);
        EXPECT_EQ(font.faceFor(c.language, c.text), c.face) << c.fontLanguage << "/" << c.language;
    }
}

TEST_F(TextTest, AtlasGrowsAndAddsPagesWithoutLosingGlyphs) {
    // The glyph, its pixels and its uv are taken by value before the atlas grows, so the checks
    // further down compare against the earlier state.
    const eng::Glyph first = font.glyph(U'一', FontFace::standard);
    const std::vector<std::uint8_t> firstPixels = cellPixels(textures, font, first);
    const eng::Rect firstUv = font.uvOf(first);
    // Thousands of Han characters, as a Chinese script's worth of text brings.
    std::u32string many;
    // Starts one past U+4E00, the character already drawn above, and adds 2500 different code
    // points. The check for unshared cells below depends on there being no repeats, since a
    // repeated character would reuse its cell.
    for (char32_t c = 0x4E01; c < 0x4E01 + 2500; ++c) many.push_back(c);
    TextLayoutOptions o;
    // A width of 0 turns wrapping off, so the characters form one long line.
    o.box = {0, 0};
    const TextLayout l = eng::layoutText(font, {{many, std::nullopt, 0}}, o);
    EXPECT_EQ(l.glyphs.size(), many.size());
    EXPECT_GE(font.pageCount(), 2u);
    // The first glyph kept its pixels while its page doubled; its uv follows the new height.
    const eng::Glyph again = font.glyph(U'一', FontFace::standard);
    EXPECT_EQ(again.x, first.x);
    EXPECT_EQ(again.y, first.y);
    EXPECT_EQ(cellPixels(textures, font, again), firstPixels);
    // The uv height is the cell's share of the page height. A cell 16 high takes 1/16 of a page
    // 256 high but 1/32 of one twice as tall, so growth must make it smaller although the cell
    // itself has not moved.
    EXPECT_LT(font.uvOf(again).height, firstUv.height);
    // No two glyphs share atlas pixels.
    std::set<std::tuple<int, int, int>> cells;
    // insert reports false in second when the same page and corner are already in the set, which
    // would mean that two characters were given one cell.
    for (const auto& g : l.glyphs)
        EXPECT_TRUE(cells.insert({g.glyph.page, g.glyph.x, g.glyph.y}).second);
    for (const auto& g : l.glyphs) {
        EXPECT_LE(g.glyph.x + g.glyph.width, Font::kPageWidth);
        EXPECT_LE(g.glyph.y + g.glyph.height, Font::kPageMaxHeight);
    }
}

TEST_F(TextTest, MissingCharactersShowAsReplacement) {
    std::vector<std::string> warnings;
    // The sink writes into the local warnings vector, so the previous sink has to be put back
    // before this function ends. The checks in between are non-fatal for that reason too: a fatal
    // one would return early and leave the log calling into a dead vector.
    const eng::log::Sink before = eng::log::setSink([&](eng::log::Level level, std::string_view line) {
        if (level == eng::log::Level::warning) warnings.emplace_back(line);
    });
    const auto& missing = font.glyph(U'\U0001F600', FontFace::standard);  // outside the font
    const auto& replacement = font.glyph(U'\uFFFD', FontFace::standard);
    // A character the font lacks is given the atlas cell of U+FFFD itself, so both lookups must
    // report the same place.
    EXPECT_EQ(missing.x, replacement.x);
    EXPECT_EQ(missing.page, replacement.page);
    EXPECT_EQ(font.glyph(U'\t', FontFace::standard).advance, 0);  // control characters take no room
    // The box is not silent, and says it once, whichever face asks again (a character no
    // other test draws: the log says each line once per process).
    for (FontFace face : {FontFace::standard, FontFace::japanese, FontFace::standard})
        font.glyph(U'\U0001FA80', face);
    eng::log::setSink(before);
    const auto said = std::count_if(warnings.begin(), warnings.end(), [](const std::string& w) {
        // The warning must hold both the code point number and the character itself. Matching on
        // this number also leaves out anything logged for U+1F600 above.
        return w.find("U+1FA80") != std::string::npos && w.find("\U0001FA80") != std::string::npos;
    });
    EXPECT_EQ(said, 1) << ::testing::PrintToString(warnings);
}

}  // namespace
