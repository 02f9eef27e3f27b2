#include "engine/engine.h"

#include "engine/physics/colliders.h"

namespace eng {

void registerEngineComponents(ComponentRegistry& registry) {
    registry.add<CircleCollider>();
    registry.add<BoxCollider>();
    registry.add<PolygonCollider>();
    registry.add<SectorCollider>();
}

}  // namespace eng
