// Records of the game's configuration tables (assets/config/*.json; docs/data.md describes
// every field for designers). Each record lists its fields once, in `fields`, under the exact
// JSON member names; a member a record omits keeps the zero value given here.
//
// Arrays that must hold two numbers (offsets, sizes, positions) are vectors rather than
// std::array: a row of the wrong length then still loads, and checkTables (config_tables.h)
// reports it with the table, key and field instead of the whole table being refused.
//
// The text table's record, localMeta, lives with the text lookup in game/core/local_text.h.
#pragma once

#include <string>
#include <vector>

namespace eng {
class TableFields;
}

namespace game {

// Global pools; only the record with key 0 is read.
struct constMeta {
    std::vector<int> handSkillPool;
    std::vector<int> statueSkillPool;
    std::vector<int> blessSkillPool;
    std::vector<int> balenceSkillPool;
    // The strong soldiers a wave sends at its end, in its rushes of kind 8 and by summons of
    // enemy skill kind 13; an id listed twice comes twice as often.
    std::vector<int> strongEnemyPool;
    std::vector<int> hardScullStep;
    std::vector<float> hardExpAddRatio;
    std::vector<std::string> voicePool;

    void fields(eng::TableFields& f);
};

// One player skill: the common attack (id 0), a hand skill, a statue skill or a blessing.
struct selfSkillMeta {
    int id = 0;
    std::string icon;
    int type = 0;
    int tag = 0;
    int activeType = 0;
    int activeRatio = 0;
    int startTimes = 0;
    int upgradeAttr = 0;
    int shotNumType = 0;
    int areaType = 0;
    float areaFactor = 0;
    int areaTarget = 0;
    int caster = 0;
    int target = 0;
    int bulletType = 0;
    std::string bulletGfx;
    std::string bulletSfx;
    std::vector<float> bulletOffsetPos;
    float bulletMoveSpeed = 0;
    float bulletLifeTime = 0;
    float bulletTick = 0;
    bool bulletCollideOne = false;
    bool bulletCollideDestory = false;
    int effectGfxType = 0;
    std::string effectGfx;
    float effectGfxLifeTime = 0;
    std::string effectSfx;
    std::vector<float> effectGfxOffset;
    bool effectOnCaster = false;
    std::vector<std::vector<float>> effect;

    void fields(eng::TableFields& f);
};

// One enemy skill: an active skill, a start passive (type 2 in a passive set) or an aura.
struct enemySkillMeta {
    int id = 0;
    int type = 0;
    float cd = 0;
    float startCd = 0;
    std::string motion;
    std::string dialog;
    int areaType = 0;
    float areaFactor = 0;
    int target = 0;
    int bulletType = 0;
    std::string bulletGfx;
    std::string bulletSfx;
    std::vector<float> bulletOffsetPos;
    float bulletDelayTime = 0;
    float bulletMoveSpeed = 0;
    float bulletLifeTime = 0;
    float bulletTick = 0;
    bool bulletCollideOne = false;
    bool bulletCollideDestory = false;
    std::string effectGfx;
    float effectGfxLifeTime = 0;
    std::string effectSfx;
    std::vector<float> effectGfxOffset;
    bool effectOnCaster = false;
    std::vector<std::vector<float>> effect;

    void fields(eng::TableFields& f);
};

// One enemy kind.
struct enemyMeta {
    int id = 0;
    std::string prefab;
    int type = 0;
    bool riderFlag = false;
    int weaponType = 0;
    int bloodBase = 0;
    float moveSpeedBase = 0;
    float attackSpeedBase = 0;
    float atkDistance = 0;
    int aiType = 0;
    std::vector<int> skillSet;
    std::vector<int> passiveSkillSet;

    void fields(eng::TableFields& f);
};

// One talent; its bonus in a battle is dataPerLevel x its level.
struct talentMeta {
    int id = 0;
    float dataPerLevel = 0;
    int showType = 0;
    std::vector<int> cost;

    void fields(eng::TableFields& f);
};

// One curse (skull); its strength in a battle is dataEveryLevel x its level.
struct curseMeta {
    int id = 0;
    float dataEveryLevel = 0;
    int showType = 0;
    int maxLevel = 0;

    void fields(eng::TableFields& f);
};

// One wave, keyed by wave number.
struct waveMeta {
    int id = 0;
    float bloodRatio = 0;
    int rushNum = 0;
    float rushTime = 0;
    float missionTime = 0;
    int missionNum = 0;
    float vsTime = 0;

    void fields(eng::TableFields& f);
};

// One achievement: effect = [condition kind, parameters...], reward = [kind, amount].
struct achieveMeta {
    int id = 0;
    std::vector<int> effect;
    std::vector<int> reward;

    void fields(eng::TableFields& f);
};

// One tutorial step.
struct guideMeta {
    int id = 0;
    std::string attachUI;
    std::vector<int> pos;
    std::vector<int> size;
    int next = 0;
    std::vector<int> talkPos;

    void fields(eng::TableFields& f);
};

}  // namespace game
