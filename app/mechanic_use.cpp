/*
 * Compares the mechanics the game's rules can play with those the config tables reach, and returns
 * a line of text for each one left over. The player check and the enemy check append to the same
 * list, player lines first. Each gathers the codes it meets into sets, and a shared helper then
 * walks the known range of codes and reports the gaps. The tables are only read.
 */
#include "app/mechanic_use.h"

#include <set>

namespace app {
namespace {

// What the interpreters of the game's rules know: player effect kinds 0..22, projectile kinds
// 1..7, target modes 0..10; enemy skill kinds 0..14, aura kinds 0..3, start passive codes 0..15.
constexpr int kPlayerEffectKinds = 23;
constexpr int kProjectileKinds = 7;
constexpr int kTargetModes = 11;
constexpr int kEnemySkillKinds = 15;
constexpr int kAuraKinds = 4;
constexpr int kPassiveCodes = 16;
constexpr int kStartPassive = 2;
constexpr int kWanderer = 2;

// The -1 for a row that is too short lies below every reported range, so such a row counts as no
// use of anything.
int kindOf(const std::vector<float>& row, std::size_t at) {
    return row.size() > at ? static_cast<int>(row[at]) : -1;
}

// The skills a player can get: the pools, the common attack, and whatever they cast by id.
std::set<int> playerSkillsInPlay(const game::ConfigTables& t) {
    // Id 0 starts in both lists, so its effects are read even when no pool names it.
    std::set<int> seen{0};
    std::vector<int> todo{0};
    if (const auto c = t.constConfig.find(0); c != t.constConfig.end())
        for (const auto* pool : {&c->second.handSkillPool, &c->second.statueSkillPool, &c->second.blessSkillPool})
            todo.insert(todo.end(), pool->begin(), pool->end());
    // An id goes into seen before its effects are read, which ends cycles: if 5 casts 9 and 9
    // casts 5, then 9 finds 5 already seen. An id queued twice does no harm, as the set keeps one.
    while (!todo.empty()) {
        const int id = todo.back();
        todo.pop_back();
        seen.insert(id);
        const auto s = t.selfSkillConfig.find(id);
        if (s == t.selfSkillConfig.end()) continue;
        for (const auto& row : s->second.effect) {
            const int kind = kindOf(row, 2);
            // These two kinds hold the id of the skill they cast in column 3, so a row with 17 in
            // column 2 and 42 in column 3 queues skill 42.
            if ((kind == 17 || kind == 21) && row.size() > 3 && !seen.count(static_cast<int>(row[3])))
                todo.push_back(static_cast<int>(row[3]));
        }
    }
    return seen;
}

// Walks count codes from first on: 7 from 1 checks 1..7. Codes in used outside that range are
// ignored.
void reportMissing(std::vector<std::string>& out, const std::set<int>& used, int count, const std::string& what,
                   const std::string& users, int first = 0) {
    for (int k = first; k < first + count; ++k)
        if (!used.count(k)) out.push_back(what + " " + std::to_string(k) + ": " + users + " uses it");
}

void checkPlayer(const game::ConfigTables& t, std::vector<std::string>& out) {
    std::set<int> kinds, projectiles, targets;
    for (int id : playerSkillsInPlay(t)) {
        const auto s = t.selfSkillConfig.find(id);
        if (s == t.selfSkillConfig.end()) continue;
        for (const auto& row : s->second.effect) kinds.insert(kindOf(row, 2));
        // A target mode counts only when the skill has an effect to aim.
        if (!s->second.effect.empty()) targets.insert(s->second.target);
        if (s->second.bulletType != 0) projectiles.insert(s->second.bulletType);
    }
    reportMissing(out, kinds, kPlayerEffectKinds, "player effect kind", "no skill a player can get");
    reportMissing(out, projectiles, kProjectileKinds, "projectile kind", "no skill a player can get", 1);
    reportMissing(out, targets, kTargetModes, "target mode", "no skill a player can get");
}

void checkEnemies(const game::ConfigTables& t, std::vector<std::string>& out) {
    std::set<int> kinds, auras, passives;
    bool wanderer = false, dialog = false;
    for (const auto& [id, e] : t.enemyConfig) {
        wanderer = wanderer || e.aiType == kWanderer;
        for (int skillId : e.skillSet) {
            const auto s = t.enemySkillConfig.find(skillId);
            if (s == t.enemySkillConfig.end()) continue;
            // Only skills in skillSet can count as dialog; passives are not looked at for it.
            dialog = dialog || !s->second.dialog.empty();
            for (const auto& row : s->second.effect) kinds.insert(kindOf(row, 2));
        }
        for (int skillId : e.passiveSkillSet) {
            const auto s = t.enemySkillConfig.find(skillId);
            if (s == t.enemySkillConfig.end()) continue;
            // Passive rows hold their code in column 0, not in column 2 as skill rows do, and the
            // skill's type decides which of the two numberings it belongs to.
            for (const auto& row : s->second.effect)
                (s->second.type == kStartPassive ? passives : auras).insert(kindOf(row, 0));
        }
    }
    reportMissing(out, kinds, kEnemySkillKinds, "enemy skill kind", "no enemy");
    reportMissing(out, auras, kAuraKinds, "aura kind", "no enemy");
    reportMissing(out, passives, kPassiveCodes, "start passive code", "no enemy");
    if (!wanderer) out.push_back("wanderer (aiType 2): no enemy uses it");
    if (!dialog) out.push_back("skill dialog: no enemy skill of an enemy shouts one");
}

}  // namespace

std::vector<std::string> unusedMechanics(const game::ConfigTables& tables) {
    std::vector<std::string> out;
    checkPlayer(tables, out);
    checkEnemies(tables, out);
    return out;
}

}  // namespace app
