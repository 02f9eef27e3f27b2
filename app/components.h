// Every component type the game knows, by the names its templates use: the engine's, each
// game subsystem's and the app's own. The game and `--check-data` register the same list.
#pragma once

#include "engine/scene/registry.h"

namespace app {

void registerAllComponents(eng::ComponentRegistry& registry);

}  // namespace app
