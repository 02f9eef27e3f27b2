/*
 * Holds RGBA8 pictures in memory, edits them pixel by pixel and writes them as PNG. The buffer
 * keeps four bytes per pixel, row after row, so pixel (x, y) starts at (y * width + x) * 4. blit
 * and drawScaled leave their clipping to the range checks in at() and set().
 */
#include "engine/render/bitmap.h"

#include <stb_image_write.h>

#include <algorithm>

#include "engine/core/log.h"

namespace eng {

Bitmap::Bitmap(int width, int height, Rgba fill)
    : width_(std::max(0, width)), height_(std::max(0, height)) {
    // Negative sizes have become 0 by now, which leaves an empty buffer; multiplying as size_t
    // keeps a large picture from overflowing int.
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = fill.r;
        pixels_[i + 1] = fill.g;
        pixels_[i + 2] = fill.b;
        pixels_[i + 3] = fill.a;
    }
}

Rgba Bitmap::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kTransparent;
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                           static_cast<std::size_t>(x)) *
                          4;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
}

void Bitmap::set(int x, int y, Rgba colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                           static_cast<std::size_t>(x)) *
                          4;
    pixels_[i] = colour.r;
    pixels_[i + 1] = colour.g;
    pixels_[i + 2] = colour.b;
    pixels_[i + 3] = colour.a;
}

void Bitmap::fill(int x, int y, int width, int height, Rgba colour) {
    // The loops are clamped even though set() checks too, so a rectangle reaching far outside
    // costs no steps there.
    for (int yy = std::max(0, y); yy < std::min(height_, y + height); ++yy)
        for (int xx = std::max(0, x); xx < std::min(width_, x + width); ++xx) set(xx, yy, colour);
}

void Bitmap::blit(const Bitmap& source, int x, int y) {
    for (int sy = 0; sy < source.height_; ++sy)
        for (int sx = 0; sx < source.width_; ++sx) set(x + sx, y + sy, source.at(sx, sy));
}

namespace {

std::uint8_t mix(std::uint8_t over, std::uint8_t under, int alpha) {
    // Adding 127 rounds to the nearest instead of down: 10 over 0 at alpha 200 is (2000 + 127) /
    // 255 = 8, where plain division gives 7.
    return static_cast<std::uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}

}  // namespace

void Bitmap::drawScaled(const Bitmap& source, int x, int y, int scale) {
    if (scale < 1) return;
    for (int sy = 0; sy < source.height_; ++sy)
        for (int sx = 0; sx < source.width_; ++sx) {
            const Rgba over = source.at(sx, sy);
            if (over.a == 0) continue;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    // Each source pixel becomes a block of scale by scale: at scale 3, source
                    // column 2 covers x + 6 to x + 8.
                    const int px = x + sx * scale + dx, py = y + sy * scale + dy;
                    const Rgba under = at(px, py);
                    const int a = over.a;
                    set(px, py,
                        {mix(over.r, under.r, a), mix(over.g, under.g, a), mix(over.b, under.b, a),
                         static_cast<std::uint8_t>(std::max<int>(a, under.a))});
                }
        }
}

Bitmap Bitmap::flipped(bool horizontal, bool vertical) const {
    Bitmap out(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            out.set(horizontal ? width_ - 1 - x : x, vertical ? height_ - 1 - y : y, at(x, y));
    // Mirrored columns count from the far edge: in a picture 4 wide, column 0 lands on 3 and
    // column 1 on 2.
    return out;
}

bool Bitmap::fullyTransparent() const {
    // Steps through the alpha bytes alone, so colour left under zero alpha does not count; an
    // empty picture passes as transparent.
    for (std::size_t i = 3; i < pixels_.size(); i += 4)
        if (pixels_[i] != 0) return false;
    return true;
}

bool Bitmap::savePng(const std::string& path) const {
    if (empty()) {
        log::error("cannot write an empty image to ", path);
        return false;
    }
    if (!stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4)) {
        log::error("cannot write ", path);
        return false;
    }
    return true;
}

}  // namespace eng
