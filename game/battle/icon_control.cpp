/*
 * Starts the node's rig on its "run" animation at creation, if it has one.
 */
#include "game/battle/icon_control.h"

#include "engine/rig/rig.h"
#include "engine/scene/node.h"

namespace game {

void iconControl::created() {
    if (auto* rig = node().getComponent<eng::Rig>()) rig->play("run");
}

}  // namespace game
