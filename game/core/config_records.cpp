/*
 * Maps the JSON member names of the configuration tables onto the C++ records, one `fields` method
 * per record type. A reader passes in an eng::TableFields visitor, and the method calls it with a
 * name and a member for each value the record holds. The methods share no state and judge nothing:
 * a number out of range or a list of the wrong length passes through here and is left to
 * checkTables.
 */
#include "game/core/config_records.h"

#include "engine/json/table.h"

namespace game {

// The strings are the names looked up in the JSON, so a spelling such as balenceSkillPool or
// hardScullStep can only change here and in the data together.
void constMeta::fields(eng::TableFields& f) {
    f("handSkillPool", handSkillPool);
    f("statueSkillPool", statueSkillPool);
    f("blessSkillPool", blessSkillPool);
    f("balenceSkillPool", balenceSkillPool);
    f("strongEnemyPool", strongEnemyPool);
    f("hardScullStep", hardScullStep);
    f("hardExpAddRatio", hardExpAddRatio);
    f("voicePool", voicePool);
}

void selfSkillMeta::fields(eng::TableFields& f) {
    f("id", id);
    f("icon", icon);
    f("type", type);
    f("tag", tag);
    f("activeType", activeType);
    f("activeRatio", activeRatio);
    f("startTimes", startTimes);
    f("upgradeAttr", upgradeAttr);
    f("shotNumType", shotNumType);
    f("areaType", areaType);
    f("areaFactor", areaFactor);
    f("areaTarget", areaTarget);
    f("caster", caster);
    f("target", target);
    f("bulletType", bulletType);
    f("bulletGfx", bulletGfx);
    f("bulletSfx", bulletSfx);
    f("bulletOffsetPos", bulletOffsetPos);
    f("bulletMoveSpeed", bulletMoveSpeed);
    f("bulletLifeTime", bulletLifeTime);
    f("bulletTick", bulletTick);
    f("bulletCollideOne", bulletCollideOne);
    f("bulletCollideDestory", bulletCollideDestory);
    f("effectGfxType", effectGfxType);
    f("effectGfx", effectGfx);
    f("effectGfxLifeTime", effectGfxLifeTime);
    f("effectSfx", effectSfx);
    f("effectGfxOffset", effectGfxOffset);
    f("effectOnCaster", effectOnCaster);
    // Rows of bare numbers; the number at index 2 is the row's kind and decides how many the row
    // needs.
    f("effect", effect);
}

void enemySkillMeta::fields(eng::TableFields& f) {
    f("id", id);
    f("type", type);
    f("cd", cd);
    f("startCd", startCd);
    f("motion", motion);
    f("dialog", dialog);
    f("areaType", areaType);
    f("areaFactor", areaFactor);
    f("target", target);
    f("bulletType", bulletType);
    f("bulletGfx", bulletGfx);
    f("bulletSfx", bulletSfx);
    f("bulletOffsetPos", bulletOffsetPos);
    f("bulletDelayTime", bulletDelayTime);
    f("bulletMoveSpeed", bulletMoveSpeed);
    f("bulletLifeTime", bulletLifeTime);
    f("bulletTick", bulletTick);
    f("bulletCollideOne", bulletCollideOne);
    f("bulletCollideDestory", bulletCollideDestory);
    f("effectGfx", effectGfx);
    f("effectGfxLifeTime", effectGfxLifeTime);
    f("effectSfx", effectSfx);
    f("effectGfxOffset", effectGfxOffset);
    f("effectOnCaster", effectOnCaster);
    // The row layout depends on which list of an enemy names the skill: skillSet rows carry their
    // kind at index 2, passiveSkillSet rows at index 0.
    f("effect", effect);
}

void enemyMeta::fields(eng::TableFields& f) {
    f("id", id);
    f("prefab", prefab);
    f("type", type);
    f("riderFlag", riderFlag);
    f("weaponType", weaponType);
    f("bloodBase", bloodBase);
    f("moveSpeedBase", moveSpeedBase);
    f("attackSpeedBase", attackSpeedBase);
    f("atkDistance", atkDistance);
    f("aiType", aiType);
    f("skillSet", skillSet);
    f("passiveSkillSet", passiveSkillSet);
}

void talentMeta::fields(eng::TableFields& f) {
    f("id", id);
    f("dataPerLevel", dataPerLevel);
    // There is no maximum level beside it: the length of this list is the number of levels.
    f("showType", showType);
    f("cost", cost);
}

void curseMeta::fields(eng::TableFields& f) {
    f("id", id);
    f("dataEveryLevel", dataEveryLevel);
    f("showType", showType);
    f("maxLevel", maxLevel);
}

void waveMeta::fields(eng::TableFields& f) {
    f("id", id);
    f("bloodRatio", bloodRatio);
    f("rushNum", rushNum);
    f("rushTime", rushTime);
    f("missionTime", missionTime);
    f("missionNum", missionNum);
    f("vsTime", vsTime);
}

void achieveMeta::fields(eng::TableFields& f) {
    f("id", id);
    f("effect", effect);
    f("reward", reward);
}

void guideMeta::fields(eng::TableFields& f) {
    f("id", id);
    f("attachUI", attachUI);
    f("pos", pos);
    f("size", size);
    // The key of the following step, with -1 ending the chain. A record that omits it gets 0,
    // which is not an end marker.
    f("next", next);
    f("talkPos", talkPos);
}

}  // namespace game
