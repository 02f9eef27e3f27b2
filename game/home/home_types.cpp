/*
 * Registers startControl and weatherLoop so that the scene's registry knows both components.
 */
#include "game/home/home_types.h"

#include "game/home/start_control.h"
#include "game/home/weather_loop.h"

namespace game {

void addHomeTypes(eng::ComponentRegistry& registry) {
    registry.add<startControl>();
    registry.add<weatherLoop>();
}

}  // namespace game
