/*
 * Passes each powers component class to the registry as a template argument, which is why the
 * class headers are included; a new component needs both its include and its line in the function.
 */
#include "game/powers/powers_types.h"

#include "game/powers/bullet_control.h"
#include "game/powers/button_event.h"
#include "game/powers/circle_control.h"
#include "game/powers/drag_event.h"
#include "game/powers/touch_skill.h"
#include "game/powers/warning_control.h"
#include "game/powers/warning_index.h"

namespace game {

void addPowersTypes(eng::ComponentRegistry& registry) {
    registry.add<buttonEvent>();
    registry.add<dragEvent>();
    registry.add<touchSkill>();
    registry.add<warningControl>();
    registry.add<warningIndex>();
    registry.add<bulletControl>();
    registry.add<circleControl>();
}

}  // namespace game
