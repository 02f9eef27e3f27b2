// CPU-side RGBA8 pictures: atlas pages, sprites before packing, contact sheets. Rows run from
// the top, the same order TextureStore and the PNG writer expect.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace eng {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba kTransparent{0, 0, 0, 0};

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, Rgba fill = kTransparent);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    // Out-of-range reads give transparent and writes are dropped, so callers that draw
    // near the edges (labels, scaled previews) need no clipping of their own.
    Rgba at(int x, int y) const;
    void set(int x, int y, Rgba colour);
    void fill(int x, int y, int width, int height, Rgba colour);
    // Copies `source` with its top-left at (x, y), alpha included (no blending).
    void blit(const Bitmap& source, int x, int y);
    // Draws `source` scaled up by a whole factor, blending by alpha over what is there.
    void drawScaled(const Bitmap& source, int x, int y, int scale);

    Bitmap flipped(bool horizontal, bool vertical) const;
    bool fullyTransparent() const;

    const std::vector<std::uint8_t>& rgba() const { return pixels_; }

    // False, with the reason logged, when the file cannot be written.
    bool savePng(const std::string& path) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace eng
