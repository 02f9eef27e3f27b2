// The powers subsystem's component types, by the names templates use.
#pragma once

#include "engine/scene/registry.h"

namespace game {

void addPowersTypes(eng::ComponentRegistry& registry);

}  // namespace game
