#include "game/powers/bullet_control.h"

namespace game {

void bulletControl::initBullet(gameControl*, const std::string&, int, eng::Vec2, float, float, float, call, eng::Node*) {
    // Comes with the projectiles of the player's powers.
}

}  // namespace game
