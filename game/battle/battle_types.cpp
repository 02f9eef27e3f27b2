#include "game/battle/battle_types.h"

#include "game/battle/game_control.h"

namespace game {

void addBattleTypes(eng::ComponentRegistry& registry) { registry.add<gameControl>(); }

}  // namespace game
