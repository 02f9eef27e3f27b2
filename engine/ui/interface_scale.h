// How large the interface is drawn. A desktop screen lays canvases out on the 1280x720
// reference, scaled by the picture's height. A phone-sized screen (its shorter side at most 500
// CSS pixels) gets a larger scale of its own: the canvas is only kCompactReferenceHeight units
// high, so that 16-unit text comes out at least 12 CSS pixels (three screen pixels per font
// pixel in the 960-pixel picture of an 844x390 page at a pixel ratio of 3) and a 44-unit
// control 44 CSS pixels; nodes with a CompactRect take its layout there instead of their own.
#pragma once

#include "engine/core/math.h"

namespace eng {

class Scene;

inline constexpr float kCompactReferenceHeight = 320;

// A scene service the app fills each frame; the canvases read it when they lay out.
struct InterfaceScale {
    bool compact = false;
    float referenceHeight = 720;  // canvas units from the picture's bottom to its top
};

// `asked`: the player or a command line wants the phone arrangement whatever the screen.
InterfaceScale interfaceScaleFor(Vec2 cssSize, bool asked = false);

// Screen pixels per canvas unit in a picture of that size, under the scene's InterfaceScale
// (the desktop's when it has none).
float canvasScaleFor(const Scene* scene, Vec2 picture);

}  // namespace eng
