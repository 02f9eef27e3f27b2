// The orthographic camera that looks at the battlefield. It sits at depth z (-10 by default)
// looking along +z; `size` is half the view's height in world units.
#pragma once

#include "engine/core/math.h"

namespace eng {

class Camera {
public:
    Vec3 position{0, 0, -10};
    float size = 12.0f;
    // Where the picture is drawn from, off `position`, in world units: a screen shake moves
    // what is seen while touches and world points still map as if the camera stood still.
    Vec2 shake{};

    // Screen pixels (origin bottom-left) of a world point; z is its depth in front of the camera.
    Vec3 worldToScreen(Vec3 world, Vec2 screen) const {
        const float unitsPerPixel = pixelsToUnits(screen);
        return {(world.x - position.x) / unitsPerPixel + screen.x / 2,
                (world.y - position.y) / unitsPerPixel + screen.y / 2, world.z - position.z};
    }
    // The world point under a screen pixel, `screenPoint.z` in front of the camera.
    Vec3 screenToWorld(Vec3 screenPoint, Vec2 screen) const {
        const float unitsPerPixel = pixelsToUnits(screen);
        return {(screenPoint.x - screen.x / 2) * unitsPerPixel + position.x,
                (screenPoint.y - screen.y / 2) * unitsPerPixel + position.y, position.z + screenPoint.z};
    }
    // World units visible across the screen.
    Vec2 viewSize(Vec2 screen) const {
        const float aspect = screen.y > 0 ? screen.x / screen.y : 16.0f / 9.0f;
        return {2 * size * aspect, 2 * size};
    }
    // Maps world coordinates to screen pixels, for drawing.
    Affine2 worldToScreenMatrix(Vec2 screen) const {
        const float s = 1 / pixelsToUnits(screen);
        const float x = position.x + shake.x, y = position.y + shake.y;
        return {s, 0, 0, s, screen.x / 2 - x * s, screen.y / 2 - y * s};
    }

private:
    float pixelsToUnits(Vec2 screen) const { return screen.y > 0 ? 2 * size / screen.y : 1; }
};

}  // namespace eng
