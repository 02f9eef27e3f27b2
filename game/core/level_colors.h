// The level colours of skill icons, frames and cards, shared by the battle and the home screen.
#pragma once

#include "engine/core/math.h"

namespace game {

inline constexpr eng::Color kLevel0Color{77 / 255.0f, 189 / 255.0f, 1, 1};
inline constexpr eng::Color kLevel1Color{215 / 255.0f, 50 / 255.0f, 249 / 255.0f, 1};
inline constexpr eng::Color kLevel2Color{1, 154 / 255.0f, 0, 1};
inline constexpr eng::Color kEmptySlotColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1};

// Level 1 purple, 2 orange, anything else (0, or a level no offer makes) blue.
inline constexpr eng::Color levelColor(int level) {
    return level == 1 ? kLevel1Color : level == 2 ? kLevel2Color : kLevel0Color;
}

}  // namespace game
