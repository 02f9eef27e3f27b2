/*
 * Registers the battle's component types with the engine's registry; a new battle component needs
 * its own line here too.
 */
#include "game/battle/battle_types.h"

#include "game/battle/cloud.h"
#include "game/battle/game_control.h"
#include "game/battle/icon_control.h"
#include "game/battle/statue_obj.h"

namespace game {

void addBattleTypes(eng::ComponentRegistry& registry) {
    registry.add<gameControl>();
    registry.add<statueObj>();
    registry.add<cloud>();
    registry.add<iconControl>();
}

}  // namespace game
