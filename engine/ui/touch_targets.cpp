/*
 * Decides whether a screen is phone-sized and gives the minimum touch target in screen pixels: 132
 * at pixel ratio 3.
 */
#include "engine/ui/touch_targets.h"

#include <algorithm>

namespace eng {

bool phoneSized(Vec2 cssSize) {
    return cssSize.x > 0 && cssSize.y > 0 && std::min(cssSize.x, cssSize.y) <= kPhoneShortSideCss;
}

TouchTargets touchTargetsFor(Vec2 cssSize, float pixelRatio) {
    TouchTargets t;
    if (phoneSized(cssSize)) t.minimumPixels = kMinimumTouchCss * std::max(1.0f, pixelRatio);
    return t;
}

}  // namespace eng
