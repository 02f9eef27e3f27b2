#include "engine/engine.h"

#include "engine/physics/collider.h"

namespace eng {

void registerEngineComponents(ComponentRegistry& registry) { addColliderTypes(registry); }

}  // namespace eng
