/*
 * Fits the 16:9 view into a drawable: fitPixelGrid picks a whole scale, or a fraction on small
 * screens, and artTarget turns the picture back into art pixels.
 */
#include "engine/render/pixel_grid.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

constexpr float kAspect = 16.0f / 9.0f;

// The largest 16:9 rectangle in the drawable, for screens below one pixel per art pixel.
Rect fractionalPicture(Vec2 drawable) {
    float w = drawable.x, h = std::floor(drawable.x / kAspect);
    if (h > drawable.y) {
        h = drawable.y;
        w = std::floor(drawable.y * kAspect);
    }
    return {std::floor((drawable.x - w) / 2), std::floor((drawable.y - h) / 2), w, h};
}

}  // namespace

Vec2 PixelGrid::artTarget() const {
    if (scale <= 0) return {};
    // The small slack keeps a float quotient just above a whole number from rounding up to an
    // extra pixel.
    return {std::ceil(picture.width / scale - 1e-3f), std::ceil(picture.height / scale - 1e-3f)};
}

PixelGrid fitPixelGrid(Vec2 drawable) {
    PixelGrid g;
    if (drawable.x <= 0 || drawable.y <= 0) {
        g.picture = {0, 0, 0, 0};
        return g;
    }
    const float artWidth = kViewArtHeight * kAspect;
    // The tighter side decides: 1920x1080 allows 4.5, so 4, giving a 1706x960 picture at 107, 60.
    const float whole = std::floor(std::min(drawable.y / kViewArtHeight, drawable.x / artWidth));
    if (whole < 1) {
        g.picture = fractionalPicture(drawable);
        g.scale = g.picture.height / kViewArtHeight;
        return g;
    }
    g.scale = whole;
    const float w = std::floor(artWidth * whole), h = kViewArtHeight * whole;
    g.picture = {std::floor((drawable.x - w) / 2), std::floor((drawable.y - h) / 2), w, h};
    return g;
}

}  // namespace eng
