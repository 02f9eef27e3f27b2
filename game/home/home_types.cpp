#include "game/home/home_types.h"

#include "game/home/start_control.h"

namespace game {

void addHomeTypes(eng::ComponentRegistry& registry) {
    registry.add<startControl>();
}

}  // namespace game
