// Pixel art kept as text: a palette of single characters, and sprite files that draw with
// them as grids. The format is described in docs/assets-art.md. Reading never throws: each
// bad sprite is reported as a fault naming file, line and sprite, and left out; the rest of
// the file still reads.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/render/bitmap.h"

namespace eng {

// The palette every sprite file draws with, as a resource path (.txt).
inline constexpr const char* kPalettePath = "art/palette";
// The one character that is always transparent, in every palette.
inline constexpr char kTransparentChar = '.';

struct ArtFault {
    std::string file;    // "art/ui/panel.txt"
    int line = 0;        // 1-based; 0 when the fault has no one line
    std::string sprite;  // empty when outside any sprite
    std::string message;

    // "art/ui/panel.txt:12: sprite 'panel': row is 9 pixels wide, the first row is 10"
    std::string text() const;
};

class Palette {
public:
    // Lines of "<char> #rrggbb[aa] [name]"; '#' at the start of a line is a comment.
    static Palette parse(std::string_view text, const std::string& file,
                         std::vector<ArtFault>& faults);
    // Reads kPalettePath; a missing file is a fault and gives an empty palette.
    static Palette load(const Assets& assets, std::vector<ArtFault>& faults);

    void set(char c, Rgba colour, std::string name = {});
    // The colour of `c`; '.' is transparent in every palette. Nothing for an unknown character.
    std::optional<Rgba> colour(char c) const;
    bool contains(char c) const { return colour(c).has_value(); }
    std::string_view name(char c) const;
    // The characters set, in ascending order ('.' not included).
    std::vector<char> characters() const;

private:
    struct Entry {
        bool set = false;
        Rgba colour;
        std::string name;
    };
    std::array<Entry, 128> entries_{};
};

// A 9-slice border in art pixels: how much of each edge keeps its size when stretched.
struct NineSlice {
    int left = 0, bottom = 0, right = 0, top = 0;
    constexpr bool any() const { return left || bottom || right || top; }
    constexpr bool operator==(const NineSlice&) const = default;
};

// A pivot as written: normalised (keywords) or in art pixels from the grid's top-left corner.
struct ArtPivot {
    bool inPixels = false;
    Vec2 value{0.5f, 0.5f};
};

// One sprite as its file declares it: drawn (rows of characters) or a variant of another
// sprite (a recolour by character swaps, optionally flipped).
struct ArtSource {
    std::string name;
    std::string file;
    int line = 0;         // of its "sprite" or "variant" line
    bool broken = false;  // had a fault; left out, and so are its variants

    std::vector<std::string> rows;  // drawn sprites: the grid, top row first

    std::string from;               // variants: the sprite this one is made from
    std::array<char, 128> swaps{};  // source character -> new character; 0 keeps it
    bool flipX = false, flipY = false;

    std::optional<ArtPivot> pivot;  // nothing: the centre, or a variant's source's pivot
    std::optional<NineSlice> border;
    // Other names the game's data knows the sprite by, spelt as the data spells them
    // ("Orc_Shield_01"); the atlas finds the same frame under each.
    std::vector<std::string> aliases;
    bool isVariant() const { return !from.empty(); }
};

// A sprite ready to pack.
struct SpriteArt {
    std::string name;
    Bitmap image;
    Vec2 pivot{0.5f, 0.5f};  // normalised: (0, 0) is the bottom-left corner, y up
    NineSlice border;
    std::vector<std::string> aliases;
    std::string file;
    int line = 0;
};

// Reads one sprite file. `file` names it in faults ("art/ui/panel.txt").
std::vector<ArtSource> parseArt(std::string_view text, const std::string& file,
                                const Palette& palette, std::vector<ArtFault>& faults);

// Turns the sources of one atlas (from any number of files) into pictures: resolves variants
// (also variants of variants, in any file order), refuses duplicate names, missing or broken
// sources, cycles and sprites that come out fully transparent.
std::vector<SpriteArt> resolveArt(const std::vector<ArtSource>& sources, const Palette& palette,
                                  std::vector<ArtFault>& faults);

// Sprite names are lowerCamelCase: a lower-case letter, then letters and digits.
bool isSpriteName(std::string_view name);
// An alias is spelt as the data spells it: a letter, then letters, digits or _.
bool isAliasName(std::string_view name);

}  // namespace eng
