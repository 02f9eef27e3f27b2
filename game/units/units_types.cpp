/*
 * Adds the unit components to the engine's registry in one call; a new unit component needs its
 * own line in the list.
 */
#include "game/units/units_types.h"

#include "game/units/blessing_look.h"
#include "game/units/enemy_obj.h"
#include "game/units/hit_feedback.h"
#include "game/units/npc_obj.h"
#include "game/units/run_npc_control.h"

namespace game {

void addUnitsTypes(eng::ComponentRegistry& registry) {
    registry.add<blessingLook>();
    registry.add<enemyObj>();
    registry.add<hitFeedback>();
    registry.add<npcObj>();
    registry.add<runNPCControl>();
}

}  // namespace game
