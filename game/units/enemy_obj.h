// An enemy unit on the battlefield. What the battle's spine needs of it so far: who it is, its
// behaviour state, its health and whether it stands inside the screen. Walking, fighting,
// damage and death are the unit's own and come with it.
#pragma once

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/rig/rig.h"
#include "engine/scene/component.h"

namespace game {

class gameControl;

class enemyObj : public eng::Component {
public:
    static constexpr const char* kTypeName = "enemyObj";

    enum class PlayerState { idle = 0, move = 1, death = 2, stun = 3, skill = 4, dying = 5 };

    int id = 0;
    int enemyType = 0;
    int enemyWeaponType = 0;
    int bloodMax = 0;
    int bloodNow = 0;
    float atkDistance = 0;
    gameControl* gc = nullptr;
    eng::Handle<eng::Rig> _prefabs;
    float moveSpeed = 0;
    float attackSpeed = 0;
    bool inScreen = false;
    PlayerState _playerState = PlayerState::idle;
    float suckBloodRatio = 0;

    void fields(eng::FieldVisitor& f) override;

    // Sets a new unit up from its table record: speeds, its rig, its health for the wave,
    // facing the statue. `summoner` and the summon values are for units others call up.
    void initPlayer(int _id, gameControl* _gc, int _summonType, enemyObj* _summoner, float summonRatio,
                    float _summonTime);

    bool isDead() const { return _playerState == PlayerState::death; }
    // Dies at once: state death, out of the enemy order at the next re-sort, its node hidden.
    // `selfKill` tells whether the kill is the player's (the angel's otherwise).
    void goDie(bool isBoom, bool selfKill);
    // Health change by kind (1 heals up to the maximum); the damage kinds come with the unit's
    // fighting.
    void changeBlood(int type, int num, int element, bool ignoreArmor);
    // Comes with the enemy behaviour loop: a slide toward / away from a point.
    void attract(eng::Vec2 /*point*/) {}
    // Comes with the enemy behaviour loop.
    void beatBack(eng::Vec2 /*point*/, int /*level*/) {}
    // Comes with the enemy status effects.
    void getBuff(int /*type*/, float /*strength*/, float /*seconds*/, bool /*useTimeRatio*/) {}
};

}  // namespace game
