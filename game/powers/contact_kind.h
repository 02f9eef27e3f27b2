// Who touched whom: projectiles and zones tell their creator what kind of contact they made,
// read from the two nodes' tags.
#pragma once

#include <string_view>

namespace eng {
class TriggerWorld;
}

namespace game {

inline constexpr const char* kSelfBulletTag = "selfBullet";
inline constexpr const char* kEnemyBulletTag = "enemyBullet";
inline constexpr const char* kEnemyTag = "enemy";
inline constexpr const char* kStatueTag = "statue";

// 0 an enemy touched by the player's side, 1 the statue touched by the enemies' side, 2 an
// enemy touched by the enemies' side, 3 the statue touched by the player's side; -1 for any
// other pair, which nobody is told about.
int contactKind(std::string_view unitTag, std::string_view bulletTag);

// Switches off the pairs of tags nobody listens to, so crowds of enemies or volleys of
// projectiles cost the trigger world nothing among themselves. Untagged colliders (the aim
// markers) still meet everything.
void setUpContactRules(eng::TriggerWorld& world);

}  // namespace game
