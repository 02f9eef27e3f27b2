// The home subsystem's component types, by the names templates use.
#pragma once

#include "engine/scene/registry.h"

namespace game {

void addHomeTypes(eng::ComponentRegistry& registry);

}  // namespace game
