// An enemy unit on the battlefield: its stats from the enemy table, its rig, its blood bar and
// name label in the interface, its walk to the statue and its attacks, its second chances
// (death flags, timed bombs, the riders' rebirth) and its skills. The unit's work is split by
// concern: creation here, the behaviour loop in enemy_obj_behaviour.cpp, damage and death in
// enemy_obj_damage.cpp, skills and auras in enemy_obj_skills.cpp, statuses in
// enemy_obj_status.cpp.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/rig/rig.h"
#include "engine/scene/component.h"
#include "engine/scene/found_in_children.h"

namespace game {

class gameControl;
class statueObj;
class Tools;
struct enemyMeta;
struct enemySkillMeta;

// Draw order of a figure standing at height y: kDepthOrderBase - y x kDepthOrderPerUnit, above
// ground marks (negative orders) and below projectiles (a higher layer).
inline constexpr int kDepthOrderBase = 1000;
inline constexpr float kDepthOrderPerUnit = 20;

class enemyObj : public eng::Component {
public:
    static constexpr const char* kTypeName = "enemyObj";

    enum class PlayerState { idle = 0, move = 1, death = 2, stun = 3, skill = 4, dying = 5 };
    // What an area effect does to each node it touches.
    using call = std::function<void(eng::Node&)>;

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
    float moveSpeedAddRatio = 0;
    float attackSpeedAddRatio = 0;
    bool inScreen = false;
    PlayerState _playerState = PlayerState::idle;
    eng::Vec3 _goalPos{};
    eng::Handle<eng::Node> bloodBar;
    eng::Handle<eng::Node> nameNode;
    Tools* tools = nullptr;
    std::vector<float> skillCDMax;
    std::vector<float> skillCDNow;
    int commonDieFlagId = 0;
    bool helmetElementShield = false;
    int superDieFlagId = 0;
    int summonType = 0;
    eng::Handle<enemyObj> summoner;
    float summonTime = 0;
    float summonTimeCount = 0;
    bool activeState = false;
    int shieldTimesMax = 0;
    int shieldTimesNow = 0;
    float autoRecoverRatioPerSecond = 0;
    float secondCount = 0;
    float suckBloodRatio = 0;
    int boomHairId = 0;
    bool armorIgnoreDebuff = false;
    float shieldRecoverCount = 0;
    float changeLargeTime = 0;
    float changeLargeCount = 0;
    bool attackBlink = false;
    float kuangbaoRatio = 0;
    bool huitan = false;
    int summonId = -1;
    // The repeated summon's pace and its cap: a call every `summonEvery` s while fewer than
    // `summonMost` of the units it called still stand (0 = no cap); start passive code 13.
    float summonEvery = 0.5f;
    int summonMost = 0;
    std::vector<eng::Handle<enemyObj>> summoned;
    std::array<bool, 3> immuneElementDamage{false, false, false};
    std::vector<std::vector<float>> ring;
    float riderUnDeadTime = 0;
    float riderUnDeadCount = 0;
    eng::Vec2 startPos{};
    float riderTalkCount = 0;
    int burningDamage = 0;
    float burningTime = 0;
    float burningCount = 0;
    float breakArmorRatio = 0;
    float damageReduceRatio = 0;
    float coldRatio = 0;
    int shockDamage = 0;
    float disarmTime = 0;
    eng::Handle<eng::Node> burningEffect;
    eng::Handle<eng::Node> breakArmorEffect;
    eng::Handle<eng::Node> coldEffect;
    eng::Handle<eng::Node> shockEffect;
    eng::Handle<eng::Node> disarmEffect;
    float boomHairRotate = 0;
    float summonSecondCount = 1;
    float ringCount = 0;
    std::vector<eng::Handle<eng::Node>> bubble;
    int AI1StateNow = 0;
    float AI1ChangeStateCount = 0;
    float walkAttackCount = 0;
    bool standState = false;
    bool haveFlaged = false;
    std::array<eng::Handle<enemyObj>, 4> superFlag{};
    float _stunTime = 0;
    int armorNow = 0;
    int armorMax = 0;
    float damageAddRatio = 0;

    void fields(eng::FieldVisitor& f) override;
    void update() override;
    void destroyed() override;
    // Whether the battle's enemy order found it on the screen (what the player cannot see,
    // the player cannot hit).
    bool onScreen();
    bool inView() const;

    // Creation (enemy_obj.cpp). Sets a fresh "enemyParent" node up as enemy `_id`: stats,
    // rig, bar and label, health for the wave, blessings, cooldown slots, start passives.
    // `_summoner` and the summon values are for flags, bombs and other units called up.
    void initPlayer(int _id, gameControl* _gc, int _summonType, enemyObj* _summoner,
                    float summonRatio, float _summonTime);

    // Behaviour (enemy_obj_behaviour.cpp).
    void AI();
    void setMovePos(eng::Vec2 _pos);
    void setStunTime(float time);
    void beatBack(eng::Vec2 useCenter, int level);
    void attract(eng::Vec2 useCenter);
    void doSkill(int id);
    // attackSpeed x (1 + the bonuses, and the rage bonus while below 30 % health).
    float attackSpeedFactor() const;

    // Damage and death (enemy_obj_damage.cpp). `natualDie`: the unit ended by itself and pays
    // nothing; `selfKill`: the player caused it.
    void changeBlood(int type, int num, int element = -1, bool shock = false);
    void goDie(bool natualDie, bool selfKill);

    // Statuses (enemy_obj_status.cpp): 0 burning (`num` a tick every 0.5 s for `time`), 1 armour
    // break, 2 cold, 3 shock (`num` added for `time`), 4 disarm (for `time`), 5 stun. The
    // player's powers pass `useTimeRatio` so the effect bonus lengthens 0..4; a unit refuses
    // every status while `armorIgnoreDebuff` and armour are left.
    void getBuff(int type, float num, float time, bool useTimeRatio);

    // Skills (enemy_obj_skills.cpp).
    void castSkill(int skillId, eng::Vec2 casterPos);
    void showBubble(const std::string& text);

    bool isDead() const { return _playerState == PlayerState::death; }
    bool isDown() const {
        return _playerState == PlayerState::death || _playerState == PlayerState::dying;
    }
    const enemyMeta& meta() const;
    statueObj* targetStatue() const { return target.get(); }

private:
    eng::Handle<statueObj> target;

    // Creation steps.
    void placeLabels(int lookRank);
    float blessingHealthTerm();
    int startHealth(const enemyMeta& m, enemyObj* _summoner, float summonRatio, float v) const;
    // One enemy blessing: a soldier's look (blessing_look.h) and what it does to the unit.
    void applyBlessing(int entry);
    void castStartPassive(const std::vector<float>& row);
    void drawShieldLines();
    eng::Routine active();

    // Behaviour steps.
    void keepDepth();
    void followInterface();
    void keepMarksOnScreen();
    void advanceFreeze();
    void advanceRegeneration(float dt);
    void advanceShieldRecovery(float dt);
    void advanceGrowth(float dt);
    void advanceBombFuse();
    void advanceRepeatedSummon(float dt);
    void advanceRiderTalk(float dt);
    void changeForm();
    void decideIdle();
    void castingLoop();
    void doMove();
    void doStun();
    void goIdle();
    void faceTowards(float dx);
    void playState(const char* state);
    eng::Routine recovery(int skillType);
    void reposition();
    void walkIntoView();
    // The attack circle: the unit's bearing from its centre (radians), a walk to the circle's
    // point at a bearing, and the statue it is drawn about.
    float bearingFrom(eng::Vec2 centre) const;
    void walkOnAttackCircle(eng::Vec2 centre, float bearing);
    statueObj* attackedStatue() const;

    // Status steps.
    void advanceStatus(float dt);
    eng::Node* statusVisual(eng::Handle<eng::Node>& slot, const char* gfx);
    eng::Routine takeBackAfter(float seconds, std::function<void()> takeBack);
    void keepStatusTint();

    // Damage and death steps.
    int takeHit(int num, int element);
    // What the player sees and hears of a hit that reached the unit: no number (the bar shows
    // the loss) but a flash, a knock when it took a good share of the health, and its sound.
    void feelHit(int element, int healthLost);
    void takeOffPart(const char* list, std::size_t index);
    void refreshBar();
    void riderGoesDown();
    // A unit this one calls up (flag, bomb), at `at`, listed among the living enemies.
    enemyObj* summon(int enemyId, int kind, float ratio, float time, eng::Vec2 at);
    void plantCommonFlag();
    void raiseSuperFlags();
    void lowerSuperFlags();
    void realDeath(bool natualDie, bool selfKill);
    void reportAchievements();
    eng::Routine deathRoutine(bool natualDie, bool endState);
    void passerByReward();
    void advanceRiderRebirth(float dt);
    void advanceSummonTimer(float dt);
    void setColliderEnabled(bool enabled);
    void showBar(bool visible);
    // The battle's enemy order, if one is owed, is worked out before this unit moves, shows,
    // hides, dies or joins the list: the order read later is the one of when it was asked for.
    void settleOrder();

    // Skill steps.
    void applyEffects(const enemySkillMeta& skill, eng::Handle<eng::Node> targetNode,
                      eng::Vec2 centre);
    eng::Routine projectile(int skillId, eng::Vec2 casterPos, eng::Vec2 targetPoint,
                            eng::Handle<eng::Node> aim);
    eng::Routine effectRow(int skillId, std::size_t row, eng::Handle<eng::Node> targetNode,
                           eng::Vec2 centre, float angleUse);
    void applyRow(const enemySkillMeta& skill, const std::vector<float>& row,
                  eng::Handle<eng::Node> targetNode, eng::Vec2 centre, float angleUse);
    float skillDamageRatio() const;
    void areaEffect(int skillId, int target, eng::Vec2 pos, int areaType, float angle,
                    float areaFactor, float time, float tick, call areaCall);
    void advanceAura(float dt);
    eng::Routine destroyAfter(eng::Handle<eng::Node> n, float seconds);

    eng::FoundInChildren<eng::SortingGroup> depthGroup_;  // the figure's group, for keepDepth
};

// Where a world point falls in the battle interface: the anchored position of a node centred
// in a full-screen panel of the interface canvas.
eng::Vec2 worldToInterface(const eng::Node& anyBattleNode, eng::Vec3 world);
// The world position of a unit's anchor child ("node_blood", "node_name", "node_bubble").
eng::Vec3 anchorOf(const eng::Node& unit, const char* anchor);

}  // namespace game
