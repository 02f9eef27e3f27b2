/*
 * Turns a pair of collision tags into a contact code by comparing strings, and switches off tag
 * pairs for which that code would be -1.
 */
#include "game/powers/contact_kind.h"

#include "engine/physics/trigger_world.h"

namespace game {

int contactKind(std::string_view unitTag, std::string_view bulletTag) {
    const bool self = bulletTag == kSelfBulletTag;
    // Past this check a bullet that is not the player's is the enemies', so each unit tag needs
    // only one two-way choice.
    if (!self && bulletTag != kEnemyBulletTag) return -1;
    if (unitTag == kEnemyTag) return self ? 0 : 2;
    if (unitTag == kStatueTag) return self ? 3 : 1;
    return -1;
}

void setUpContactRules(eng::TriggerWorld& world) {
    world.setCollides(kEnemyTag, kEnemyTag, false);
    world.setCollides(kEnemyTag, kStatueTag, false);
    for (const char* a : {kSelfBulletTag, kEnemyBulletTag})
        for (const char* b : {kSelfBulletTag, kEnemyBulletTag}) world.setCollides(a, b, false);
}

}  // namespace game
