#include "game/powers/circle_control.h"

namespace game {

void circleControl::initCircle(const std::string&, int, float, float, float, float, call, eng::Node*) {
    // Comes with the zones of the player's powers.
}

}  // namespace game
