#include "app/components.h"

#include "app/gallery.h"
#include "engine/engine.h"
#include "game/battle/battle_types.h"
#include "game/core/core_types.h"

namespace app {

void registerAllComponents(eng::ComponentRegistry& registry) {
    eng::registerEngineComponents(registry);
    game::addCoreTypes(registry);
    game::addBattleTypes(registry);
    registerAppComponents(registry);
}

}  // namespace app
