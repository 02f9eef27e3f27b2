/*
 * Provides the battle controller's field list, the plan of a new run, the clearing of wave
 * modifiers and delayed callbacks. The plan is drawn from `gameMode` into plain member lists that
 * the rest of the battle reads, and the same members are offered to the field visitor under their
 * own names. Modifiers are summed into members during a wave and set back to zero together.
 * Delayed callbacks run as routines owned by the controller.
 */
#include "game/battle/game_control.h"

#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "engine/time/routine.h"
#include "game/core/tools.h"

namespace game {

// Pairs each member with the name the visitor knows it by. Members left out, such as `tools`,
// `sc`, `enemyNow` and `statueNow`, are never offered to the visitor, so code has to set them. A
// new member needs its own line here if visitors are to see it.
void gameControl::fields(eng::FieldVisitor& f) {
    f("groundParent", groundParent);
    f("selfBloodBar", selfBloodBar);
    f("handSkillPack", handSkillPack);
    f("statueSkillPack", statueSkillPack);
    f("blessSkillPack", blessSkillPack);
    f("bloodBarParent", bloodBarParent);
    f("npcParent", npcParent);
    f("bloodNumText", bloodNumText);
    f("inBattle", inBattle);
    f("extraMission", extraMission);
    f("challenge", challenge);
    f("rushType", rushType);
    f("elite", elite);
    f("eliteIndexNow", eliteIndexNow);
    f("challengeTime", challengeTime);
    f("challengeTimeCount", challengeTimeCount);
    f("missionComplete", missionComplete);
    f("waveText", waveText);
    f("enemyBless", enemyBless);
    f("enemyBlessPool", enemyBlessPool);
    f("wave5Boss", wave5Boss);
    f("weatherEnergy", weatherEnergy);
    f("UIParent", UIParent);
    f("battleTalentLevel", battleTalentLevel);
    f("battleScullLevel", battleScullLevel);
    f("gameMode", gameMode);
    f("controlParent", controlParent);
    f("commonAttackWarningNode", commonAttackWarningNode);
    f("rockerNode", rockerNode);
    f("guideAttackCount", guideAttackCount);
    f("statueSkillPauseCD", statueSkillPauseCD);
    f("rewardEnemyNum", rewardEnemyNum);
    f("rewardEnemyTimeCount", rewardEnemyTimeCount);
    f("weatherRainDamageCount", weatherRainDamageCount);
    f("weatherWindDamageCount", weatherWindDamageCount);
    f("endDarkBack", endDarkBack);
    f("touchSkillNode", touchSkillNode);
    f("backButton", backButton);
    f("useNow", useNow);
    f("handSkillEnergyNow", handSkillEnergyNow);
    f("waveNum", waveNum);
    f("waveRushType", waveRushType);
    f("waveRushPerTime", waveRushPerTime);
    f("shuaCount", shuaCount);
    f("timeCountNode", timeCountNode);
    f("selfKillCountNode", selfKillCountNode);
    f("npcKillCountNode", npcKillCountNode);
    f("statueSkillButtonParent", statueSkillButtonParent);
    f("handSkillButtonParent", handSkillButtonParent);
    f("canStatueSkill", canStatueSkill);
    f("canHandSkill", canHandSkill);
    f("canCommonAttack", canCommonAttack);
    f("selfKillNum", selfKillNum);
    f("npcKillNum", npcKillNum);
    f("npcKillSkillCD", npcKillSkillCD);
    f("npcKillSkillCount", npcKillSkillCount);
    f("shouldKillCount", shouldKillCount);
    f("missionNode", missionNode);
    f("missionLogo", missionLogo);
    f("newWaveTipsNode", newWaveTipsNode);
    f("haveSetFinal", haveSetFinal);
    f("choiceScreensOpen", choiceScreensOpen);
    f("inBattleBeforeChoice", inBattleBeforeChoice);
    f("shuaTimeCount", shuaTimeCount);
    f("waveTeamCount", waveTeamCount);
    f("shuaNumCount", shuaNumCount);
    f("yujingNode", yujingNode);
    f("coinNum", coinNum);
    f("coinNumText", coinNumText);
    f("elementDamageRatio", elementDamageRatio);
    f("handSkillButtonNode", handSkillButtonNode);
    f("handSkillButtonBack", handSkillButtonBack);
    f("statueSkillButtonNode", statueSkillButtonNode);
    f("handSkillBackNode", handSkillBackNode);
    f("statueSkillBackNode", statueSkillBackNode);
    f("attackEnergyNow", attackEnergyNow);
    f("handSkillTips", handSkillTips);
    f("screenGfxParent", screenGfxParent);
    f("statueImmuneArmorTime", statueImmuneArmorTime);
    f("energyArmorNode", energyArmorNode);
    f("statueEnergyArmorTimes", statueEnergyArmorTimes);
    f("statueDamageReduceRatio", statueDamageReduceRatio);
    f("enchantAttackAddRatio", enchantAttackAddRatio);
    f("statueWaveEndRecover", statueWaveEndRecover);
    f("weatherWaveEndRecover", weatherWaveEndRecover);
    f("activeRatioAddRatio", activeRatioAddRatio);
    f("handSkillEnergyRecoverRatio", handSkillEnergyRecoverRatio);
    f("statueSkillCDReduceRatio", statueSkillCDReduceRatio);
    f("containEffectTimeRatio", containEffectTimeRatio);
    f("shotNumAdd", shotNumAdd);
    f("areaRatio", areaRatio);
    f("attackEnergyAddRatio", attackEnergyAddRatio);
    f("attackDamageAddRatio", attackDamageAddRatio);
    f("attackDamageAddHandRatio", attackDamageAddHandRatio);
    f("attackAreaAddRatio", attackAreaAddRatio);
    f("allDamageRatio", allDamageRatio);
    f("handDamageAddRatio", handDamageAddRatio);
    f("allEnemyBloodAddRatio", allEnemyBloodAddRatio);
    f("allEnemyAttackAddRatio", allEnemyAttackAddRatio);
    f("allEnemyMoveSpeedRatio", allEnemyMoveSpeedRatio);
    f("allEnemyAttackSpeedRatio", allEnemyAttackSpeedRatio);
    f("allSkillCdSpeedHandAdd", allSkillCdSpeedHandAdd);
    f("statueArmorDamageReduceRatio", statueArmorDamageReduceRatio);
    f("coinGetRatio", coinGetRatio);
    f("expGetRatio", expGetRatio);
    f("enemyDistanceSort", enemyDistanceSort);
    f("chooseSkillParent", chooseSkillParent);
    f("chooseWeatherParent", chooseWeatherParent);
    f("blessPackButton", blessPackButton);
    f("expText", expText);
    f("expNum", expNum);
    f("runKills", runKills);
    f("runCoins", runCoins);
    f("ringNum", ringNum);
    f("npc", npc);
    f("hellNpc", hellNpc);
    f("selfBlessSkillParent", selfBlessSkillParent);
    f("enemyBlessSkillParent", enemyBlessSkillParent);
    f("weatherNow", weatherNow);
    f("weatherAttrRatio", weatherAttrRatio);
    f("weatherButton", weatherButton);
    f("angleNow", angleNow);
    f("lineNode", lineNode);
    f("angleControl", angleControl);
    f("getEffectParent", getEffectParent);
    f("weatherTipsNode", weatherTipsNode);
}

// `gameMode` must be set before this call: 1 gives the endless plan, any other value the story
// plan. Each list is cleared before it is filled, so a second call replaces the plan instead of
// adding to it. `eliteIndexNow` and `enemyBless` are left as they are.
void gameControl::makeRunPlan(Tools& hub) {
    eng::Rng& random = scene().random();
    const bool endless = gameMode == 1;

    // Each five-wave block has a mission {kind 0 kill / 1 guard, reward 0 coins / 1 experience}.
    extraMission.clear();
    if (endless) {
        // The upper bound of `range` is exclusive, so both numbers are 0 or 1. A hundred entries
        // cover the 500 planned waves, five to a block.
        for (int i = 0; i < 100; ++i) extraMission.push_back({random.range(0, 2), random.range(0, 2)});
    } else {
        // The story's 20 regular waves make four blocks, so each pairing of kind and reward comes
        // exactly once and the shuffle only decides the order.
        extraMission = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    }
    hub.RandomSortList(extraMission);

    challenge.clear();
    if (endless) {
        for (int i = 0; i < 100; ++i) challenge.push_back(random.range(0, 4));
    } else {
        // Each kind once here, whereas the endless draws above can repeat a kind.
        challenge = {0, 1, 2, 3};
    }
    hub.RandomSortList(challenge);

    // Boss waves (w divisible by 5) have 5 patterns, challenge waves (remainder 4) 2, the rest 8;
    // the final story wave always uses pattern 8. Not shuffled: the draw is already per wave.
    rushType.clear();
    const int waves = endless ? 500 : 20;
    for (int w = 1; w <= waves; ++w) {
        // For example, wave 10 leaves remainder 0 and draws 0 to 4, wave 9 leaves 4 and draws 0 or
        // 1, and wave 7 leaves 2 and draws 0 to 7. Wave w lands at index w - 1.
        const int patterns = w % 5 == 0 ? 5 : (w % 5 == 4 ? 2 : 8);
        rushType.push_back(random.range(0, patterns));
    }
    // This is the 21st entry, matching wave 21 in `isStoryFinalWave`. The draws above stop at 7,
    // so no other wave can get pattern 8.
    if (!endless) rushType.push_back(8);

    elite.clear();
    if (endless) {
        for (int i = 0; i < 100; ++i) elite.push_back(200 + random.range(0, 11));
    } else {
        // The story holds each of the eleven ids 200 to 210 once; the endless list draws from the
        // same ids with repeats.
        for (int id = 200; id <= 210; ++id) elite.push_back(id);
    }
    hub.RandomSortList(elite);

    enemyBlessPool.clear();
    for (int b = 0; b <= 10; ++b) enemyBlessPool.push_back(b);
    hub.RandomSortList(enemyBlessPool);
    // Appends a hundred entries of value 100 (count first, then value). Coming after the shuffle,
    // they stay behind the eleven real draws instead of mixing with them.
    if (endless) enemyBlessPool.insert(enemyBlessPool.end(), 100, 100);

    wave5Boss = random.range(300, 303);
}

// A modifier that a timer later subtracts must not simply be zeroed here: a bonus of 0.3 cleared
// now and taken back afterwards would end at -0.3. The timer has to notice the reset, as
// `takeBackUnlessReset` does, or the field has to stay off this list.
void gameControl::resetData() {
    statueImmuneArmorTime = 0;
    statueEnergyArmorTimes = 0;
    statueDamageReduceRatio = 0;
    enchantAttackAddRatio = 0;
    statueWaveEndRecover = 0;
    weatherWaveEndRecover = 0;
    activeRatioAddRatio = 0;
    handSkillEnergyRecoverRatio = 0;
    statueSkillCDReduceRatio = 0;
    containEffectTimeRatio = 0;
    shotNumAdd = 0;
    areaRatio = 0;
    attackEnergyAddRatio = 0;
    attackDamageAddRatio = 0;
    attackAreaAddRatio = 0;
    allDamageRatio = 0;
    handDamageAddRatio = 0;
    allEnemyBloodAddRatio = 0;
    allEnemyAttackAddRatio = 0;
    allEnemyMoveSpeedRatio = 0;
    allEnemyAttackSpeedRatio = 0;
    statueArmorDamageReduceRatio = 0;
    coinGetRatio = 0;
    expGetRatio = 0;
    elementDamageRatio = {0, 0, 0};
    // Comes last so that the looks follow the cleared values. It also counts the reset, which is
    // how a pending take-back learns that its bonus is already gone.
    refreshBuffLooks();
}

// Returns at once, and several calls wait independently of one another. Whatever asked for the
// delay may be gone when the callback runs, so the callback should not capture a bare pointer to
// it.
void gameControl::setMainCoroutine(float time, setMainCoroutineCall callback) {
    startRoutine(delayed(time, std::move(callback)));
}

// The callback is taken by value so that the routine's own frame keeps it through the wait; a
// reference would dangle once `setMainCoroutine` has returned.
eng::Routine gameControl::delayed(float time, setMainCoroutineCall callback) {
    co_await eng::wait(time);
    // Calling an empty `std::function` throws, so a delay without an action just ends.
    if (callback) callback();
}

}  // namespace game
