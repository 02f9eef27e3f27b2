/*
 * Adds the rain and snow effects to a component registry.
 */
#include "engine/fx/fx.h"

#include "engine/scene/registry.h"

namespace eng {

void addFxTypes(ComponentRegistry& registry) {
    registry.add<RainEffect>();
    registry.add<SnowEffect>();
}

}  // namespace eng
