/*
 * Registers the hub and the localised label component with the engine's component registry.
 */
#include "game/core/core_types.h"

#include "game/core/local_dorvel.h"
#include "game/core/tools.h"

namespace game {

void addCoreTypes(eng::ComponentRegistry& registry) {
    registry.add<Tools>();
    registry.add<localDorvel>();
}

}  // namespace game
