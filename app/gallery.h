// The gallery: a scene where we look at the engine (every widget, a rig cycling its states,
// rain and snow, text in three scripts, a button that plays a sound). Its one component lives
// in the app because it is neither engine nor game.
#pragma once

#include "engine/scene/registry.h"

namespace app {

void registerAppComponents(eng::ComponentRegistry& registry);

}  // namespace app
