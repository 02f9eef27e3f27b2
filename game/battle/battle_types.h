// The battle subsystem's component types, by the names templates use.
#pragma once

#include "engine/scene/registry.h"

namespace game {

void addBattleTypes(eng::ComponentRegistry& registry);

}  // namespace game
