/*
 * Clamps loaded numbers into range and drops entries whose ids are unknown. The two functions at
 * the end work in place on the loaded fields, passing them through within() for a single number,
 * levelsFor() for levels indexed by record id, and skillEntries() or dropUnless() for lists of
 * ids. Limits come partly from the config tables and partly from fixed numbers, so the tables must
 * be filled before either function runs: empty ones would strip talents, curses and cards.
 */
#include "game/persistence/saved_bounds.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "game/battle/game_control.h"
#include "game/home/start_control.h"

namespace game::saved {

namespace {

void corrected(std::string_view key, const std::string& what) {
    eng::log::once(eng::log::Level::warning,
                   eng::log::concat("the save's \"", key, "\" ", what, "; it is kept to what the game allows"));
}

int levelsOf(const talentMeta& talent) { return static_cast<int>(talent.cost.size()); }
// A negative maxLevel counts as 0, so it can neither invert a range nor lower the skull total
// summed in keepProfileInBounds().
int levelsOf(const curseMeta& curse) { return std::max(curse.maxLevel, 0); }

// Level i belongs to the table's record of id i, the way the screens read them.
template <class Table>
std::vector<int> levelsFor(std::string_view key, std::vector<int> levels, const Table& table) {
    // Only surplus levels are reported; a list shorter than the table is filled with zeros
    // silently. With 5 records, 7 levels lose the last two and 3 levels gain two zeros.
    if (levels.size() > table.size()) {
        corrected(key, "holds " + std::to_string(levels.size()) + " levels for " + std::to_string(table.size()) +
                           " records");
    }
    levels.resize(table.size(), 0);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const auto record = table.find(static_cast<int>(i));
        // An id with no record allows only level 0, so a gap in the table's ids wipes the level
        // saved at that index.
        const int most = record == table.end() ? 0 : levelsOf(record->second);
        levels[i] = within(key, levels[i], 0, most);
    }
    return levels;
}

// Every entry of a plan list kept within [lo, hi].
void listWithin(std::string_view key, std::vector<int>& list, int lo, int hi) {
    for (int& v : list) v = within(key, v, lo, hi);
}

// Entries naming an enemy (or enemy blessing) that does not exist are dropped.
template <class Keep>
void dropUnless(std::string_view key, std::vector<int>& list, Keep keep) {
    const auto before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [&](int v) { return !keep(v); }), list.end());
    if (list.size() != before) corrected(key, "names " + std::to_string(before - list.size()) + " unknown entries");
}

bool isEnemyBlessing(int id) { return (id >= 0 && id <= 10) || id == 100; }

}  // namespace

int within(std::string_view key, int value, int lo, int hi) {
    // An inverted range collapses to lo, since std::clamp is undefined when hi is below lo.
    if (hi < lo) hi = lo;
    if (value >= lo && value <= hi) return value;
    corrected(key, "holds " + std::to_string(value) + ", outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return std::clamp(value, lo, hi);
}

float within(std::string_view key, float value, float lo, float hi, float ifNotANumber) {
    // Tested first because NaN fails every ordered comparison: it would miss the range check
    // below, and std::clamp could not bring it into range. Infinities need no such case and end at
    // lo or hi.
    if (std::isnan(value)) {
        corrected(key, "is not a number");
        return ifNotANumber;
    }
    if (value >= lo && value <= hi) return value;
    corrected(key, "holds " + std::to_string(value) + ", outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return std::clamp(value, lo, hi);
}

std::vector<int> talentLevels(std::string_view key, std::vector<int> levels, const ConfigTables& tables) {
    return levelsFor(key, std::move(levels), tables.talentConfig);
}

std::vector<int> curseLevels(std::string_view key, std::vector<int> levels, const ConfigTables& tables) {
    return levelsFor(key, std::move(levels), tables.curseConfig);
}

std::vector<std::array<int, 2>> skillEntries(std::string_view key, std::vector<std::array<int, 2>> entries,
                                             const ConfigTables& tables) {
    const auto before = entries.size();
    // Unknown ids go before levels are clamped, so no level correction is logged for an entry
    // about to vanish. A known skill saved as {id, 5} stays as {id, 2}.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const std::array<int, 2>& e) { return !tables.selfSkillConfig.count(e[0]); }),
                  entries.end());
    if (entries.size() != before) corrected(key, "names " + std::to_string(before - entries.size()) + " unknown skills");
    for (auto& e : entries) e[1] = within(key, e[1], 0, 2);
    return entries;
}

void keepProfileInBounds(startControl& sc, const ConfigTables& tables) {
    const auto konst = tables.constConfig.find(0);
    // Without record 0 there are no difficulties: hardCompleteNow can then be only -1 or 0, and
    // hardSetNow only 0.
    const int difficulties = konst == tables.constConfig.end() ? 0 : static_cast<int>(konst->second.hardScullStep.size());
    int mostSkulls = 0;
    // The skull total cannot exceed the sum of all curses at their highest level: maxima of 3, 5
    // and -1 give 3 + 5 + 0 = 8.
    for (const auto& [id, curse] : tables.curseConfig) mostSkulls += levelsOf(curse);

    sc.guideStep = within("guideStep", sc.guideStep, 0, 3);
    sc.hardCompleteNow = within("hardCompleteNow", sc.hardCompleteNow, -1, difficulties);
    sc.hardSetNow = within("hardSetNow", sc.hardSetNow, 0, difficulties);
    sc.endlessHigh = within("endlessHigh", sc.endlessHigh, 0, kMostOfACurrency);
    sc.bgmVolume = within("bgmVolume", sc.bgmVolume, 0.0f, 1.0f, 1.0f);
    sc.sfxVolume = within("sfxVolume", sc.sfxVolume, 0.0f, 1.0f, 1.0f);
    sc.adsStoneTimes = within("adsStoneTimes", sc.adsStoneTimes, 0, kMostOfACurrency);
    sc.talentLevel = talentLevels("talentLevel", std::move(sc.talentLevel), tables);
    sc.scullLevel = curseLevels("scullLevel", std::move(sc.scullLevel), tables);
    sc.scullNum = within("scullNum", sc.scullNum, 0, mostSkulls);
    sc.stoneNum = within("stoneNum", sc.stoneNum, 0, kMostOfACurrency);
    sc.expNum = within("expNum", sc.expNum, 0, kMostOfACurrency);

    // A card is {skill id, cards of level 0, 1, 2}.
    auto& cards = sc.startSkillPack;
    const auto before = cards.size();
    cards.erase(std::remove_if(cards.begin(), cards.end(),
                               [&](const std::vector<int>& c) {
                                   // The size test must come first: c[0] would read past an empty
                                   // card, and the loop below indexes 1 to 3 relying on exactly
                                   // four numbers.
                                   return c.size() != 4 || !tables.selfSkillConfig.count(c[0]);
                               }),
                cards.end());
    if (cards.size() != before) corrected("startSkillPack", "holds " + std::to_string(before - cards.size()) + " unknown cards");
    for (auto& c : cards)
        for (std::size_t i = 1; i < 4; ++i) c[i] = within("startSkillPack", c[i], 0, kMostOfACurrency);

    for (auto& [id, state] : sc.achieveState) state = within("achieveState", state, 0, 2);
    for (auto it = sc.achieveState.begin(); it != sc.achieveState.end();) {
        if (tables.achieveConfig.count(it->first)) {
            ++it;
        } else {
            corrected("achieveState", "names achievement " + std::to_string(it->first) + ", which does not exist");
            // erase() returns the entry after the removed one, so the loop advances by itself only
            // when it keeps an entry.
            it = sc.achieveState.erase(it);
        }
    }
    if (sc.numCount.size() != 8) corrected("numCount", "holds " + std::to_string(sc.numCount.size()) + " counters, not 8");
    sc.numCount.resize(8, 0);
    for (int& n : sc.numCount) n = within("numCount", n, 0, kMostOfACurrency);
}

void keepRunInBounds(gameControl& gc, const ConfigTables& tables) {
    // Settled first because the wave limit at the end depends on it: a damaged mode of 7 becomes 1
    // and is treated as endless.
    gc.gameMode = within("gameMode", gc.gameMode, 0, 1);
    const bool endless = gc.gameMode == 1;
    gc.battleTalentLevel = talentLevels("battleTalentLevel", std::move(gc.battleTalentLevel), tables);
    gc.battleScullLevel = curseLevels("battleScullLevel", std::move(gc.battleScullLevel), tables);
    for (float& e : gc.weatherEnergy) e = within("weatherEnergy", e, 0.0f, 1000.0f, 0.0f);
    gc.handSkillPack = skillEntries("handSkillPack", std::move(gc.handSkillPack), tables);
    gc.statueSkillPack = skillEntries("statueSkillPack", std::move(gc.statueSkillPack), tables);
    gc.blessSkillPack = skillEntries("blessSkillPack", std::move(gc.blessSkillPack), tables);
    for (auto& m : gc.extraMission) {
        m[0] = within("extraMission", m[0], 0, 1);
        m[1] = within("extraMission", m[1], 0, 1);
    }
    listWithin("challenge", gc.challenge, 0, 3);
    listWithin("rushType", gc.rushType, 0, 8);
    // Ids are dropped, not clamped like the lists above: the nearest valid number would name a
    // different enemy.
    dropUnless("elite", gc.elite, [&](int id) { return tables.enemyConfig.count(id) > 0; });
    dropUnless("enemyBlessPool", gc.enemyBlessPool, isEnemyBlessing);
    dropUnless("enemyBless", gc.enemyBless, isEnemyBlessing);
    gc.wave5Boss = within("wave5Boss", gc.wave5Boss, 300, 302);
    // The save is written as a wave is announced, before its number rises: 20 before the last.
    gc.waveNum = within("waveNum", gc.waveNum, 0, endless ? kMostEndlessWaves : 20);
}

}  // namespace game::saved
