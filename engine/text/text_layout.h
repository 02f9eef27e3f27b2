// Rich text as runs of one style, and their layout into glyph quads inside a box. Both are
// plain functions over a Font, so they run without GL.
//
// Tags: <color=#rrggbb> or <color=#rrggbbaa> ... </color>, <size=N> ... </size> (N in pixels,
// rounded to a whole multiple of 16). Tags nest; an unclosed tag lasts to the end; anything
// else between < and > (and a closing tag with nothing open) is shown as it is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/node.h"
#include "engine/text/font.h"

namespace eng {

struct TextRun {
    std::u32string text;
    std::optional<Color> color;  // none: the text's own colour
    int size = 0;                // pixels from a size tag; 0: the text's own size
    bool operator==(const TextRun&) const = default;
};

std::vector<TextRun> parseRichText(std::string_view utf8);
// The whole text as one run, for text that must not read tags (typed text).
std::vector<TextRun> plainText(std::string_view utf8);
// "#rrggbb" or "#rrggbbaa"; nothing for anything else.
std::optional<Color> parseHexColor(std::string_view text);
// A pixel size as a multiple of 16: 16 -> 1, 32 -> 2, 40 -> 3 (nearest), never below 1.
int sizeToScale(int pixels);

enum class HAlign { left, center, right };
enum class VAlign { top, middle, bottom };

// Pixels of leading between two lines at 16 px, times the scale of the lower line.
inline constexpr int kLineGap = 4;

struct TextLayoutOptions {
    Vec2 box{};  // width and height; a width of 0 or less never wraps
    HAlign horizontal = HAlign::left;
    VAlign vertical = VAlign::top;
    bool wrap = true;
    int scale = 1;  // the text's own size as a multiple of 16 px
    Color color{1, 1, 1, 1};
    FontFace face = FontFace::standard;
};

// Everything below is in the box's coordinates: origin at its lower-left corner, y up, one
// unit a canvas unit (a font pixel at scale 1). Positions are whole units.
struct PlacedGlyph {
    Rect rect;
    Glyph glyph;
    Color color;
    int index = 0;  // of its code point in TextLayout::text
};

struct PlacedChar {
    float x = 0;  // the pen before it
    float advance = 0;
    int line = 0;
};

struct TextLine {
    int begin = 0, end = 0;  // code points [begin, end), without the line's '\n'
    float x = 0;             // where the line starts
    float width = 0;         // without trailing spaces
    float top = 0, baseline = 0, height = 0;
    int scale = 1;  // the largest size on it
};

struct TextLayout {
    std::u32string text;              // every run's text, tags gone
    std::vector<PlacedGlyph> glyphs;  // only characters with ink
    std::vector<PlacedChar> chars;    // one per code point of text, for carets
    std::vector<TextLine> lines;      // at least one, even for no text
    Vec2 size{};                      // the widest line and the lines' total height, leading included
};

// Glyphs it uses go into the font's atlas.
TextLayout layoutText(Font& font, const std::vector<TextRun>& runs,
                      const TextLayoutOptions& options);

}  // namespace eng
