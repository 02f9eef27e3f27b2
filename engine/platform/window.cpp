/*
 * Takes the picture from the pixel grid's own fit.
 */
#include "engine/platform/window.h"

#include "engine/render/pixel_grid.h"

namespace eng {

Rect Window::letterbox(Vec2 drawable) { return fitPixelGrid(drawable).picture; }

}  // namespace eng
