// The interface font: GNU Unifont, a 16-pixel bitmap font drawn as outlines, rasterised glyph
// by glyph at 16 px into atlas pages in the TextureStore the first time a character is used.
// Larger text draws the same glyphs at whole multiples (32, 48, ...), so it stays crisp.
//
// Two faces: the standard one (Chinese glyph forms, and everything else) and the Japanese
// one (Japanese forms of the shared Han characters). Which one a text uses: see faceFor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/texture_store.h"

namespace eng {

enum class FontFace { standard, japanese };

// Where Debian's fonts-unifont puts the faces.
inline constexpr const char* kUnifontDir = "/usr/share/fonts/opentype/unifont";

struct Glyph {
    int page = -1;                            // atlas page; -1 when the glyph has no ink (space)
    int x = 0, y = 0, width = 0, height = 0;  // pixels in the page, rows from the top
    int left = 0, top = 0;  // the bitmap's top-left corner from the pen on the baseline, y up
    int advance = 0;        // pixels at 16 px
};

class Font {
public:
    static constexpr int kPixelSize = 16;  // the size the font is drawn for
    static constexpr int kPageWidth = 512;
    static constexpr int kPageMaxHeight = 512;
    static constexpr int kPageFirstHeight = 64;  // pages grow by doubling up to the maximum

    explicit Font(TextureStore& textures);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Reads the standard face now; the Japanese one is read the first time it is needed.
    // False (with the reason logged) when the standard face cannot be read.
    bool open(const std::string& standardPath, const std::string& japanesePath);
    // unifont.otf and unifont_jp.otf in `dir`.
    bool openUnifont(const std::string& dir = kUnifontDir);
    bool isOpen() const;

    // The glyph of a code point, rasterised into the atlas on first use. Only CJK characters
    // come from the Japanese face; a character the face lacks comes from the other face, then
    // as U+FFFD (logged once per character as a warning); control characters have no glyph.
    const Glyph& glyph(char32_t codepoint, FontFace face);
    // Whether the glyph is already in the atlas (nothing is rasterised).
    bool cached(char32_t codepoint, FontFace face) const;
    std::size_t cachedCount() const;

    // Vertical metrics in pixels at 16 px: ascent above the baseline, descent below it.
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int lineHeight() const { return ascent_ + descent_; }

    std::size_t pageCount() const { return pages_.size(); }
    // Counts the times a page's height doubled: texture-space rectangles made before one (uvOf)
    // no longer find their glyphs.
    std::uint64_t pageGrowths() const { return pageGrowths_; }
    TextureId pageTexture(int page) const;
    // The glyph's place in its page as a texture-space rectangle for DrawList::rect.
    Rect uvOf(const Glyph& g) const;

    // The language of texts that do not name one ("ja", "zh-Hans", "zh-Hant", "en", or ""
    // for none): the game sets it to the player's choice.
    void setLanguage(std::string language) { language_ = std::move(language); }
    const std::string& language() const { return language_; }
    // The face for a text: Japanese for language "ja"; the standard face for any other named
    // language; with none named (here or by setLanguage), Japanese when the text has kana.
    FontFace faceFor(std::string_view language, std::u32string_view text) const;

private:
    struct FaceData;
    struct Page {
        TextureId texture = kWhiteTexture;
        int height = 0;
        int cursorX = 0, cursorY = 0, rowHeight = 0;
    };
    FaceData* face(FontFace which);
    Glyph rasterise(FaceData& face, int glyphIndex);
    void reportMissing(char32_t codepoint);
    bool place(int width, int height, int& page, int& x, int& y);

    TextureStore& textures_;
    std::unique_ptr<FaceData> faces_[2];
    std::string japanesePath_;
    bool japaneseTried_ = false;
    std::vector<Page> pages_;
    std::uint64_t pageGrowths_ = 0;
    struct Cache;
    std::unique_ptr<Cache> cache_;
    int ascent_ = 14, descent_ = 2;
    std::string language_;
};

// Character classes the layout needs.
bool isKana(char32_t c);
// Han, kana, Hangul, CJK punctuation and full-width forms: a line may break on either side.
bool isCjk(char32_t c);

}  // namespace eng
