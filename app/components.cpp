/*
 * Fills the caller's registry by handing it to each layer's own function in turn, engine, game,
 * then app; a new subsystem's types need a call added here too.
 */
#include "app/components.h"

#include "app/gallery.h"
#include "engine/engine.h"
#include "game/battle/battle_types.h"
#include "game/core/core_types.h"
#include "game/home/home_types.h"
#include "game/powers/powers_types.h"
#include "game/units/units_types.h"

namespace app {

void registerAllComponents(eng::ComponentRegistry& registry) {
    eng::registerEngineComponents(registry);
    game::addCoreTypes(registry);
    game::addBattleTypes(registry);
    game::addPowersTypes(registry);
    game::addUnitsTypes(registry);
    game::addHomeTypes(registry);
    registerAppComponents(registry);
}

}  // namespace app
