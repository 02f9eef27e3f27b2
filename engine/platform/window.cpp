#include "engine/platform/window.h"

#include <cmath>

namespace eng {

Rect Window::letterbox(Vec2 drawable) {
    if (drawable.x <= 0 || drawable.y <= 0) return {0, 0, 0, 0};
    constexpr float kAspect = 16.0f / 9.0f;
    float w = drawable.x, h = std::floor(drawable.x / kAspect);
    if (h > drawable.y) {
        h = drawable.y;
        w = std::floor(drawable.y * kAspect);
    }
    return {std::floor((drawable.x - w) / 2), std::floor((drawable.y - h) / 2), w, h};
}

}  // namespace eng
