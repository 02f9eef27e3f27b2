/*
 * Turns code points into glyph cells on growing atlas textures, drawing each outline with
 * stb_truetype the first time it is asked for. glyph() looks in a cache by code point, then in one
 * by glyph index, and only then calls rasterise(), which gets its spot from place(). open() has to
 * succeed before any character gets ink, and it empties both caches; the Japanese face is loaded
 * when first needed. Glyphs keep pixel positions, and uvOf() turns them into texture fractions
 * when called, because a page may have grown since.
 */
#include "engine/text/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/text/utf8.h"

namespace eng {

// info points into bytes, so the buffer must stay unchanged for as long as the face is used. scale
// turns font units into pixels.
struct Font::FaceData {
    int index = 0;  // 0 standard, 1 Japanese
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
    float scale = 1;
};

// References into an unordered_map survive rehashing, so what glyph() returns stays valid until
// open() replaces the cache.
struct Font::Cache {
    // By face and code point, and by face and glyph index (characters the Japanese face
    // lacks share the standard face's atlas cell).
    std::unordered_map<std::uint64_t, Glyph> byCodepoint;
    std::unordered_map<std::uint64_t, Glyph> byIndex;
};

namespace {

std::uint64_t key(int face, std::uint32_t value) {
    return (static_cast<std::uint64_t>(face) << 32) | value;
}

}  // namespace

Font::Font(TextureStore& textures) : textures_(textures), cache_(std::make_unique<Cache>()) {}
// Defined here, where FaceData and Cache are complete types, because unique_ptr needs that to
// delete them.
Font::~Font() = default;

namespace {

template <class FaceData>
bool loadFace(const std::string& path, FaceData& face) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log::error("font: cannot read ", path);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // A failed tellg() gives -1, which becomes zero bytes like an empty file, and the check after
    // the read refuses both.
    face.bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    in.read(reinterpret_cast<char*>(face.bytes.data()),
            static_cast<std::streamsize>(face.bytes.size()));
    if (!in || face.bytes.empty()) {
        log::error("font: cannot read ", path);
        return false;
    }
    const int offset = stbtt_GetFontOffsetForIndex(face.bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face.info, face.bytes.data(), offset)) {
        log::error("font: ", path, " is not a font stb_truetype can read");
        return false;
    }
    // Whole pixels per em: Unifont's outlines are drawn on a 16-pixel grid.
    face.scale = stbtt_ScaleForMappingEmToPixels(&face.info, static_cast<float>(Font::kPixelSize));
    return true;
}

bool inRange(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}

}  // namespace

// The standard face is loaded before any member changes, so a failed open() leaves the font as it
// was.
bool Font::open(const std::string& standardPath, const std::string& japanesePath) {
    auto standard = std::make_unique<FaceData>();
    standard->index = 0;
    if (!loadFace(standardPath, *standard)) return false;
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&standard->info, &asc, &desc, &gap);
    ascent_ = static_cast<int>(std::lround(static_cast<float>(asc) * standard->scale));
    // Font units count upward, so desc is normally negative below the baseline. It is negated to
    // give a positive depth: -128 at scale 0.0625 gives 8.
    descent_ = static_cast<int>(std::lround(static_cast<float>(-desc) * standard->scale));
    faces_[0] = std::move(standard);
    faces_[1].reset();
    japanesePath_ = japanesePath;
    japaneseTried_ = false;
    cache_ = std::make_unique<Cache>();
    return true;
}

bool Font::openUnifont(const std::string& dir) {
    return open(dir + "/unifont.otf", dir + "/unifont_jp.otf");
}

bool Font::isOpen() const {
    return faces_[0] != nullptr;
}

Font::FaceData* Font::face(FontFace which) {
    if (which == FontFace::japanese) {
        if (!japaneseTried_) {
            // Set before loading, so that a missing or broken file is tried and logged once per
            // open(), not for every glyph.
            japaneseTried_ = true;
            if (!japanesePath_.empty()) {
                auto jp = std::make_unique<FaceData>();
                jp->index = 1;
                if (loadFace(japanesePath_, *jp)) faces_[1] = std::move(jp);
            }
        }
        // Without the Japanese face, Japanese text still shows, in the Chinese forms.
        if (faces_[1]) return faces_[1].get();
    }
    return faces_[0].get();
}

bool Font::cached(char32_t codepoint, FontFace face) const {
    return cache_->byCodepoint.count(key(static_cast<int>(face), codepoint)) > 0;
}

std::size_t Font::cachedCount() const {
    return cache_->byCodepoint.size();
}

const Glyph& Font::glyph(char32_t cp, FontFace which) {
    // Only CJK characters differ between the faces; the rest share the standard face's cells.
    if (which == FontFace::japanese && !isCjk(cp)) which = FontFace::standard;
    const std::uint64_t k = key(static_cast<int>(which), cp);
    if (auto it = cache_->byCodepoint.find(k); it != cache_->byCodepoint.end()) return it->second;
    // Stays without ink for control characters and while no font is open. It is cached all the
    // same, and open() clears such entries.
    Glyph g;
    const bool control = cp < 0x20 || inRange(cp, 0x7F, 0x9F);
    if (!control && isOpen()) {
        FaceData* f = face(which);
        int index = stbtt_FindGlyphIndex(&f->info, static_cast<int>(cp));
        if (index == 0 && f != faces_[0].get()) {
            f = faces_[0].get();
            index = stbtt_FindGlyphIndex(&f->info, static_cast<int>(cp));
        }
        if (index == 0) {
            reportMissing(cp);
            // By now f is the standard face, either from the start or through the fallback above.
            // If it lacks U+FFFD too, index 0 draws the font's own missing-glyph shape.
            index = stbtt_FindGlyphIndex(&f->info, 0xFFFD);
        }
        // Keyed by the face that supplied the outline, not the one asked for. All missing
        // characters therefore share a single replacement cell, though each has its own entry in
        // byCodepoint.
        const std::uint64_t ik = key(f->index, static_cast<std::uint32_t>(index));
        auto it = cache_->byIndex.find(ik);
        if (it == cache_->byIndex.end())
            it = cache_->byIndex.emplace(ik, rasterise(*f, index)).first;
        g = it->second;
    }
    return cache_->byCodepoint.emplace(k, g).first->second;
}

void Font::reportMissing(char32_t cp) {
    // A text showing boxes says so once: the page's font holds only the characters of the
    // game's own texts, so a character from elsewhere (a table edited by hand, typed text) is
    // a build that has to take it in.
    std::string character;
    appendUtf8(character, cp);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    log::once(log::Level::warning,
              log::concat("font: no glyph for ", code, " '", character, "', drawn as a replacement box"));
}

Glyph Font::rasterise(FaceData& f, int index) {
    Glyph g;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&f.info, index, &advance, &bearing);
    // Set before the early returns, so a space, whose box is empty, still moves the pen.
    g.advance = static_cast<int>(std::lround(static_cast<float>(advance) * f.scale));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&f.info, index, f.scale, f.scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return g;
    std::vector<unsigned char> coverage(static_cast<std::size_t>(w * h));
    stbtt_MakeGlyphBitmap(&f.info, coverage.data(), w, h, w, f.scale, f.scale, index);
    int page = 0, px = 0, py = 0;
    if (!place(w, h, page, px, py)) return g;
    // Fetched after place(), which may add a page or resize the pixels of the current one.
    Texture* t = textures_.edit(pages_[static_cast<std::size_t>(page)].texture);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const std::size_t at =
                (static_cast<std::size_t>(py + row) * static_cast<std::size_t>(kPageWidth) +
                 static_cast<std::size_t>(px + col)) *
                4;
            // White ink whose alpha is the coverage, so vertex colours tint it.
            t->rgba[at + 0] = t->rgba[at + 1] = t->rgba[at + 2] = 255;
            t->rgba[at + 3] = coverage[static_cast<std::size_t>(row * w + col)];
        }
    ++t->version;
    g.page = page;
    g.x = px;
    g.y = py;
    g.width = w;
    g.height = h;
    g.left = x0;
    // Bitmap rows count downward from the baseline, so a box from y0 = -12 to y1 = 2 has height 14
    // and top 12.
    g.top = -y0;
    return g;
}

bool Font::place(int w, int h, int& page, int& x, int& y) {
    // Shelves of glyph rows, one pixel apart so nearest sampling never picks a neighbour.
    w = std::min(w, kPageWidth - 1);
    // The first pass tries the last page, or creates one if there is none; the second starts a
    // fresh page. Earlier pages are not searched again. A glyph too tall even for a page at full
    // height returns false.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pages_.empty() || attempt == 1) {
            Page p;
            p.height = kPageFirstHeight;
            p.texture = textures_.add(kPageWidth, p.height,
                                      std::vector<std::uint8_t>(kPageWidth * p.height * 4, 0));
            pages_.push_back(p);
        }
        Page& p = pages_.back();
        if (p.cursorX + w + 1 > kPageWidth) {
            p.cursorY += p.rowHeight;
            p.cursorX = 0;
            p.rowHeight = 0;
        }
        // A shelf is as high as its tallest glyph plus the gap: heights 14 and then 10 give
        // max(15, 11) = 15, so the next shelf starts 15 rows lower.
        const int rowHeight = std::max(p.rowHeight, h + 1);
        while (p.cursorY + rowHeight > p.height && p.height < kPageMaxHeight) {
            // Rows run from the top, so doubling the height keeps every glyph's pixels where
            // they are; only the texture-space rectangles change, and those are made when drawn.
            Texture* t = textures_.edit(p.texture);
            p.height *= 2;
            t->rgba.resize(
                static_cast<std::size_t>(kPageWidth) * static_cast<std::size_t>(p.height) * 4, 0);
            t->height = p.height;
            ++t->version;
            ++pageGrowths_;
        }
        if (p.cursorY + rowHeight > p.height) continue;  // full: a new page
        p.rowHeight = rowHeight;
        page = static_cast<int>(pages_.size()) - 1;
        x = p.cursorX;
        y = p.cursorY;
        p.cursorX += w + 1;
        return true;
    }
    return false;
}

TextureId Font::pageTexture(int page) const {
    if (page < 0 || static_cast<std::size_t>(page) >= pages_.size()) return kWhiteTexture;
    return pages_[static_cast<std::size_t>(page)].texture;
}

// Divides by the page's present height, so results must not be kept across a growth: y = 32 is
// 0.125 on a page 256 high but 0.0625 once it is 512.
Rect Font::uvOf(const Glyph& g) const {
    if (g.page < 0 || static_cast<std::size_t>(g.page) >= pages_.size()) return {};
    const float pw = static_cast<float>(kPageWidth);
    const float ph = static_cast<float>(pages_[static_cast<std::size_t>(g.page)].height);
    return {static_cast<float>(g.x) / pw, static_cast<float>(g.y) / ph,
            static_cast<float>(g.width) / pw, static_cast<float>(g.height) / ph};
}

// The caller's language wins, then the font's own, and only with neither does the text decide. 日本の
// contains kana and gets the Japanese face, while 日本 alone gets the standard one.
FontFace Font::faceFor(std::string_view language, std::u32string_view text) const {
    if (language.empty()) language = language_;
    if (language == "ja") return FontFace::japanese;
    if (!language.empty()) return FontFace::standard;
    return std::any_of(text.begin(), text.end(), isKana) ? FontFace::japanese : FontFace::standard;
}

bool isKana(char32_t c) {
    return inRange(c, 0x3040, 0x30FF) || inRange(c, 0x31F0, 0x31FF) || inRange(c, 0xFF66, 0xFF9F);
}

// isKana() fills the gaps between these ranges, 0x3040 to 0x30FF, 0x31F0 to 0x31FF and 0xFF66 to
// 0xFF9F, so narrowing it would open holes here. A character outside them is drawn from the
// standard face even in Japanese text.
bool isCjk(char32_t c) {
    return inRange(c, 0x1100, 0x11FF) || inRange(c, 0x2E80, 0x303F) || isKana(c) ||
           inRange(c, 0x3100, 0x31EF) || inRange(c, 0x3200, 0x4DBF) || inRange(c, 0x4E00, 0x9FFF) ||
           inRange(c, 0xA960, 0xA97F) || inRange(c, 0xAC00, 0xD7AF) || inRange(c, 0xF900, 0xFAFF) ||
           inRange(c, 0xFE30, 0xFE4F) || inRange(c, 0xFF00, 0xFF65) || inRange(c, 0xFFA0, 0xFFEF) ||
           inRange(c, 0x20000, 0x3FFFF);
}

}  // namespace eng
