/*
 * Turns marked-up UTF-8 into styled runs and places those runs as glyph quads in a box. The
 * parsers give runs of code points; layoutText flattens these into one text with a parallel item
 * per code point, splits that into lines, and only then positions them, because middle and bottom
 * alignment need the total height first. Glyphs are looked up twice with the same code point and
 * face, first for the advance and later for the bitmap, so both passes agree.
 */
#include "engine/text/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/text/utf8.h"

namespace eng {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Strips one matching pair of quotes. A lone or mismatched quote stays in the value, so the colour
// or size parser rejects it and the tag is shown as text.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Four digits at most, so n stays within 9999 and cannot overflow. Zero is refused because a run's
// size of 0 means that no size tag applies.
std::optional<int> parsePositive(std::string_view v) {
    if (v.empty() || v.size() > 4) return std::nullopt;
    int n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n <= 0) return std::nullopt;
    return n;
}

// Lines may not start with closing punctuation or small kana, nor end with opening brackets.
bool noLineStart(char32_t c) {
    static constexpr std::u32string_view kSet =
        U"!%),.:;?]}\u00A2\u00B0\u00B7\u2019\u201D\u2026\u2025\u3001\u3002\u3005\u3009\u300B"
        U"\u300D\u300F\u3011\u3015\u3017\u3019\u301F\u303B\u3041\u3043\u3045\u3047\u3049\u3063"
        U"\u3083\u3085\u3087\u308E\u3095\u3096\u309D\u309E\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3"
        U"\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\u30FB\u30FC\u30FD\u30FE\uFF01\uFF05\uFF09\uFF0C"
        U"\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF5E\uFF60\uFF63\uFF64";
    return kSet.find(c) != std::u32string_view::npos;
}

// Like noLineStart, consulted only for a break next to a CJK character; a break after a space
// skips both sets.
bool noLineEnd(char32_t c) {
    static constexpr std::u32string_view kSet =
        U"([{\u00A3\u00A5\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301D"
        U"\uFF08\uFF3B\uFF5B\uFF5F\uFF62\uFFE1\uFFE5";
    return kSet.find(c) != std::u32string_view::npos;
}

// U+3000 is the full-width space. The newline is left out because layoutText ends lines on it
// separately.
bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

}  // namespace

std::optional<Color> parseHexColor(std::string_view t) {
    if (t.empty() || t[0] != '#' || (t.size() != 7 && t.size() != 9)) return std::nullopt;
    float channels[4] = {1, 1, 1, 1};
    // Each pass reads the two digits after i, so seven characters fill three channels and nine
    // fill four. With "#ff8000" the result is 1, 128/255, 0, and alpha keeps its initial 1.
    for (std::size_t i = 0; i + 1 < t.size(); i += 2) {
        const int hi = hexDigit(t[i + 1]), lo = hexDigit(t[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

// Adding half of 16 before the division rounds to the nearest multiple, ties upward: 23 gives 31 /
// 16 = 1, and 24 gives 32 / 16 = 2.
int sizeToScale(int pixels) {
    return std::max(1, (pixels + Font::kPixelSize / 2) / Font::kPixelSize);
}

std::vector<TextRun> plainText(std::string_view utf8) {
    std::vector<TextRun> runs;
    runs.push_back({decodeUtf8(utf8), std::nullopt, 0});
    return runs;
}

std::vector<TextRun> parseRichText(std::string_view utf8) {
    const std::u32string text = decodeUtf8(utf8);
    std::vector<Color> colors;
    std::vector<int> sizes;
    std::vector<TextRun> runs;
    // Opens a new run only when the style on top of the stacks differs from the last run's. Tags
    // with no text between them therefore leave no run, and empty input gives no runs at all.
    auto emit = [&](char32_t c) {
        const std::optional<Color> color =
            colors.empty() ? std::nullopt : std::optional<Color>(colors.back());
        const int size = sizes.empty() ? 0 : sizes.back();
        if (runs.empty() || runs.back().color != color || runs.back().size != size)
            runs.push_back({{}, color, size});
        runs.back().text.push_back(c);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == U'<') {
            const std::size_t close = text.find(U'>', i + 1);
            if (close != std::u32string::npos) {
                // Tags are ASCII; anything else inside makes it plain text.
                std::string tag;
                bool ascii = true;
                for (std::size_t k = i + 1; k < close && ascii; ++k) {
                    if (text[k] >= 0x80)
                        ascii = false;
                    else
                        tag.push_back(static_cast<char>(text[k]));
                }
                bool taken = false;
                if (ascii) {
                    if (startsWith(tag, "color=")) {
                        if (auto c = parseHexColor(unquote(std::string_view(tag).substr(6)))) {
                            colors.push_back(*c);
                            taken = true;
                        }
                    } else if (startsWith(tag, "size=")) {
                        if (auto n = parsePositive(unquote(std::string_view(tag).substr(5)))) {
                            sizes.push_back(*n);
                            taken = true;
                        }
                    } else if (tag == "/color" && !colors.empty()) {
                        // Each closing tag pops only its own stack, so colour and size tags may
                        // overlap without being properly nested.
                        colors.pop_back();
                        taken = true;
                    } else if (tag == "/size" && !sizes.empty()) {
                        sizes.pop_back();
                        taken = true;
                    }
                }
                if (taken) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Only the '<' of an unrecognised tag is emitted before scanning resumes, so a real tag
        // further on is still found: in "a < b <size=32>" the first '<' pairs with the final '>'
        // and fails, then the second one matches.
        emit(text[i]);
        ++i;
    }
    return runs;
}

TextLayout layoutText(Font& font, const std::vector<TextRun>& runs, const TextLayoutOptions& o) {
    TextLayout out;
    struct Item {
        int scale;
        Color color;
        float advance;
    };
    std::vector<Item> items;
    const int baseScale = std::max(1, o.scale);
    for (const TextRun& run : runs) {
        const int scale = run.size > 0 ? sizeToScale(run.size) : baseScale;
        Color color = o.color;
        if (run.color) {
            // A tag sets the hue; the text's own alpha still fades it.
            color = *run.color;
            color.a *= o.color.a;
        }
        for (char32_t c : run.text) {
            out.text.push_back(c);
            const float advance =
                c == U'\n' ? 0.0f : static_cast<float>(font.glyph(c, o.face).advance * scale);
            items.push_back({scale, color, advance});
        }
    }
    const std::u32string& t = out.text;
    const int n = static_cast<int>(t.size());
    const float limit = o.wrap ? o.box.x : 0.0f;

    // Needs i of at least 1, which the caller ensures by stopping above lineStart. Two
    // neighbouring Latin letters never allow a break, so words stay whole unless they overflow by
    // themselves.
    auto canBreakBefore = [&](int i) {
        const char32_t prev = t[static_cast<std::size_t>(i - 1)],
                       cur = t[static_cast<std::size_t>(i)];
        if (isSpace(cur)) return false;  // spaces hang at the end of the line they follow
        if (isSpace(prev)) return true;
        return (isCjk(prev) || isCjk(cur)) && !noLineStart(cur) && !noLineEnd(prev);
    };
    auto closeLine = [&](int begin, int end) {
        TextLine line;
        line.begin = begin;
        line.end = end;
        int scale = 0;
        for (int k = begin; k < end; ++k)
            scale = std::max(scale, items[static_cast<std::size_t>(k)].scale);
        // An empty line is as tall as the text around it.
        if (scale == 0) scale = end < n ? items[static_cast<std::size_t>(end)].scale : baseScale;
        line.scale = scale;
        int visibleEnd = end;
        // Trailing spaces stay inside [begin, end) but add nothing to the width, so they don't
        // shift centred or right-aligned lines.
        while (visibleEnd > begin && isSpace(t[static_cast<std::size_t>(visibleEnd - 1)]))
            --visibleEnd;
        for (int k = begin; k < visibleEnd; ++k)
            line.width += items[static_cast<std::size_t>(k)].advance;
        line.height = static_cast<float>(font.lineHeight() * scale);
        out.lines.push_back(line);
    };

    int lineStart = 0;
    float width = 0;
    for (int i = 0; i < n; ++i) {
        const char32_t c = t[static_cast<std::size_t>(i)];
        if (c == U'\n') {
            closeLine(lineStart, i);
            lineStart = i + 1;
            width = 0;
            continue;
        }
        const float advance = items[static_cast<std::size_t>(i)].advance;
        // A loop, because the part carried to the new line may still be too wide with c added.
        // Requiring i > lineStart leaves at least one character on every wrapped line, so a glyph
        // wider than the box cannot loop forever. With a limit of 40 and advances of 8, "aaa bbb"
        // overflows at the second b (40 + 8), breaks after the space, and carries over a width of
        // 8.
        while (limit > 0 && i > lineStart && !isSpace(c) && width + advance > limit) {
            // Back to the last place a line may break; a word longer than the line breaks
            // where it overflows.
            int at = i;
            for (int k = i; k > lineStart; --k)
                if (canBreakBefore(k)) {
                    at = k;
                    break;
                }
            closeLine(lineStart, at);
            lineStart = at;
            width = 0;
            for (int k = lineStart; k < i; ++k) width += items[static_cast<std::size_t>(k)].advance;
        }
        width += advance;
    }
    // Runs unconditionally, so empty text still gets one line and a final '\n' is followed by an
    // empty one.
    closeLine(lineStart, n);

    // Lines are set apart by a leading of their own scale: Chinese and Japanese glyphs fill the
    // font's whole 16 pixels, so lines set edge to edge would touch.
    auto gapAbove = [&](std::size_t li) {
        return li == 0 ? 0.0f : static_cast<float>(kLineGap * out.lines[li].scale);
    };
    float total = 0;
    for (std::size_t li = 0; li < out.lines.size(); ++li) total += gapAbove(li) + out.lines[li].height;
    float top = o.box.y;
    // With y up, top is the upper edge of the whole block. For a box height of 100 and a total of
    // 40 it is 70, which leaves 30 above and 30 below. Bottom alignment uses the total itself, so
    // the last line ends at 0.
    if (o.vertical == VAlign::middle) top = (o.box.y + total) / 2;
    if (o.vertical == VAlign::bottom) top = total;
    // Heights and gaps are whole numbers, so rounding once here keeps every later top and baseline
    // whole.
    top = std::round(top);

    out.chars.resize(static_cast<std::size_t>(n));
    for (std::size_t li = 0; li < out.lines.size(); ++li) {
        TextLine& line = out.lines[li];
        top -= gapAbove(li);
        float x = 0;
        // With a box width of 0 the line is centred on x = 0, or ends there when right-aligned.
        if (o.horizontal == HAlign::center) x = (o.box.x - line.width) / 2;
        if (o.horizontal == HAlign::right) x = o.box.x - line.width;
        line.x = std::round(x);
        line.top = top;
        line.baseline = top - static_cast<float>(font.ascent() * line.scale);
        top -= line.height;
        out.size.x = std::max(out.size.x, line.width);

        float pen = line.x;
        // The line's '\n' (if any) sits at its end, so a caret after it starts the next line.
        const int last = li + 1 < out.lines.size() ? out.lines[li + 1].begin : n;
        // Runs up to the next line's begin rather than this line's end, so the '\n' gets its entry
        // in chars too and every code point has one.
        for (int k = line.begin; k < last; ++k) {
            const Item& item = items[static_cast<std::size_t>(k)];
            out.chars[static_cast<std::size_t>(k)] = {pen, item.advance, static_cast<int>(li)};
            if (k < line.end) {
                const Glyph& g = font.glyph(t[static_cast<std::size_t>(k)], o.face);
                if (g.page >= 0) {
                    const float s = static_cast<float>(item.scale);
                    // The glyph's left and top are offsets from the pen at scale 1, so they grow
                    // with the item's scale. With baseline 10, top 12, height 12 and scale 2, the
                    // upper edge is 34 and the rectangle starts at y = 10.
                    const float gx = pen + static_cast<float>(g.left) * s;
                    const float gtop = line.baseline + static_cast<float>(g.top) * s;
                    const float gh = static_cast<float>(g.height) * s;
                    out.glyphs.push_back(
                        {{gx, gtop - gh, static_cast<float>(g.width) * s, gh}, g, item.color, k});
                }
            }
            pen += item.advance;
        }
    }
    out.size.y = total;
    return out;
}

}  // namespace eng
