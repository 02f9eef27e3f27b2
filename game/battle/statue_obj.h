// The statue the player defends: health and armour, every change to them through
// `changeBlood`, its health bar, and its fall.
#pragma once

#include "engine/core/handle.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"

namespace game {

class enemyObj;
class gameControl;

class statueObj : public eng::Component {
public:
    static constexpr const char* kTypeName = "statueObj";
    // A hit on the statue shakes the view this far (two art pixels) for this long.
    static constexpr float kHitShake = 0.2f;
    static constexpr float kHitShakeSeconds = 0.2f;

    enum class statueState { idle = 0, death = 1 };

    int armorNow = 0;
    int armorMax = 0;
    int bloodMax = 0;
    int bloodNow = 0;
    gameControl* gc = nullptr;
    eng::Handle<eng::Node> bloodBar;
    statueState state = statueState::idle;

    void fields(eng::FieldVisitor& f) override;

    void initStatue(gameControl* battle, int blood, int bloodMaximum);
    // One change by type: 0 damage (optionally from `damageOri`), 1 heal, 2 refill armour,
    // 3 raise the maximum, 4 repair armour, 5 pay health. True only for a paid type 5.
    bool changeBlood(int type, int num, enemyObj* damageOri);
    // Health and armour onto the bar and the label.
    void refreshBar();

private:
    void takeDamage(int num, enemyObj* damageOri);
    // The statue flashes and the view shakes; the energy shield only rings.
    void feelHit(bool shielded);
    void checkFall();
    void introductoryBattleEnding();
    void offerRevival();
};

}  // namespace game
