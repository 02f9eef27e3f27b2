// Weather effects drawn over the battlefield and the home screen: rain (with fog and lightning)
// and snow. docs/fx.md describes the fields.
#pragma once

#include "engine/fx/rain_effect.h"
#include "engine/fx/snow_effect.h"

namespace eng {

class ComponentRegistry;

// RainEffect and SnowEffect, by name, for templates.
void addFxTypes(ComponentRegistry& registry);

}  // namespace eng
