// Sprite atlases: every sprite under one folder of assets/art/, packed into power-of-two
// pages when the game starts. The renderer uploads the pages and draws frames by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/render/bitmap.h"
#include "engine/render/pixel_art.h"

namespace eng {

// A rectangle of page pixels; y counts rows from the top, like the page's pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const PixelRect&) const = default;
};

// Texture coordinates of a frame. v runs down the page, the order its rows are uploaded in:
// (u0, v0) is the frame's top-left corner, (u1, v1) its bottom-right. A quad drawn with y up
// puts v1 on its bottom edge.
struct UvRect {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

struct SpriteFrame {
    std::string name;
    int page = 0;            // index into SpriteAtlas::pages()
    PixelRect rect;          // where its pixels are in the page
    UvRect uv;               // the same rectangle in texture coordinates
    Vec2 pivot{0.5f, 0.5f};  // normalised: (0, 0) the bottom-left corner, y up
    NineSlice border;        // art pixels; all zero for a sprite that does not stretch
    int width = 0;           // size in art pixels (equal to the rect's)
    int height = 0;
};

struct PackOptions {
    int maxPageSize = 2048;  // pages are powers of two up to this on each side
    // Transparent pixels between sprites. GL_NEAREST samples never reach past a texel, so one
    // is enough to keep a neighbour from bleeding in at a rounding edge.
    int padding = 1;
};

class SpriteAtlas {
public:
    // Every sprite file (.txt) under `folder` ("art/ui"), known to the game as `atlasPath`.
    // Faults are collected in faults(), not logged; the sprites without faults are still packed.
    static SpriteAtlas build(const Assets& assets, const Palette& palette, std::string_view folder,
                             std::string_view atlasPath, const PackOptions& options = {});
    // Reads the palette (kPalettePath) itself.
    static SpriteAtlas build(const Assets& assets, std::string_view folder,
                             std::string_view atlasPath, const PackOptions& options = {});
    // Packs sprites already resolved (tools and tests).
    static SpriteAtlas pack(std::string atlasPath, std::vector<SpriteArt> sprites,
                            const PackOptions& options = {});

    const std::string& path() const { return path_; }
    // Nothing for a name the atlas does not hold; a sprite's aliases find it too.
    const SpriteFrame* find(std::string_view name) const;
    const std::vector<Bitmap>& pages() const { return pages_; }
    // Every frame, sorted by name.
    const std::vector<SpriteFrame>& frames() const { return frames_; }
    std::vector<std::string> names() const;
    // A copy of a frame's pixels, cut from its page.
    Bitmap crop(const SpriteFrame& frame) const;
    const std::vector<ArtFault>& faults() const { return faults_; }

private:
    std::string path_;
    std::vector<Bitmap> pages_;
    std::vector<SpriteFrame> frames_;
    std::vector<ArtFault> faults_;
};

// Which folder of assets/art/ feeds which atlas.
struct AtlasSource {
    const char* atlasPath;
    const char* folder;
};
inline constexpr AtlasSource kAtlasSources[] = {
    {"image/ui/ui", "art/ui"},
    {"image/skill/skill", "art/skill"},
    {"Rigmo/move/rigmo", "art/rigmo"},
};

// The game's atlases, built once at start and found by their path.
class AtlasLibrary {
public:
    // Builds every atlas of kAtlasSources; each fault is logged as an error. Without a palette
    // (missing, or no colour in it) every sprite row would be a fault of its own: the atlases
    // stay empty and the palette's fault is the only one.
    explicit AtlasLibrary(const Assets& assets);

    bool hasPalette() const { return hasPalette_; }

    const SpriteAtlas* find(std::string_view atlasPath) const;
    // The frame, or nothing; a missing atlas or sprite is logged once.
    const SpriteFrame* frame(std::string_view atlasPath, std::string_view sprite) const;
    const std::vector<SpriteAtlas>& atlases() const { return atlases_; }
    // The palette's faults and every atlas's.
    std::vector<ArtFault> faults() const;
    double buildMilliseconds() const { return buildMilliseconds_; }

private:
    std::vector<ArtFault> paletteFaults_;
    bool hasPalette_ = false;
    std::vector<SpriteAtlas> atlases_;
    double buildMilliseconds_ = 0;
};

}  // namespace eng
