// Everything the engine offers to the layers above, and the components it registers itself.
#pragma once

#include "engine/scene/registry.h"

namespace eng {

// The engine's own component types (colliders, and later sprites and widgets), by name.
void registerEngineComponents(ComponentRegistry& registry);

}  // namespace eng
