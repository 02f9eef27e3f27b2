// Where the game's picture goes on a screen of any size, so that every art pixel covers the
// same square of screen pixels: the view is 240 art pixels tall (the camera's 24 units at 10
// art pixels a unit) and 16:9 wide, drawn at a whole number of screen pixels per art pixel and
// centred, with black bars around it. A screen too small for one pixel per art pixel gets the
// largest 16:9 picture that fits, at the fraction that takes.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/node.h"

namespace eng {

struct PixelGrid {
    float scale = 3;                 // screen pixels per art pixel; whole unless below 1
    Rect picture{0, 0, 1280, 720};   // in the drawable, whole pixels

    bool whole() const { return scale >= 1; }
    // The picture in art pixels, rounded up: the size of the target the world is drawn into.
    Vec2 artTarget() const;
};

inline constexpr float kViewArtHeight = 240;

PixelGrid fitPixelGrid(Vec2 drawable);

}  // namespace eng
