// Touch targets a finger can hit on a phone: a control drawn smaller than 44 CSS pixels on a
// side takes the pointer within a 44-pixel square around its centre. Only on a phone-sized
// screen (its shorter side at most 500 CSS pixels, whatever the device's pixel ratio); on a
// larger screen a mouse hits what is drawn.
#pragma once

#include "engine/core/math.h"

namespace eng {

inline constexpr float kMinimumTouchCss = 44;
inline constexpr float kPhoneShortSideCss = 500;

// A scene service: the canvases' hit tests read it.
struct TouchTargets {
    float minimumPixels = 0;  // screen pixels; 0: targets are hit exactly where they are drawn
};

bool phoneSized(Vec2 cssSize);
TouchTargets touchTargetsFor(Vec2 cssSize, float pixelRatio);

}  // namespace eng
