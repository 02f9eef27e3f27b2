/*
 * Loads the ten configuration tables and checks them against each other before the game gets them.
 * loadAllJson reads each table into a scratch ConfigTables through readOne, which adds load
 * failures to a shared list. If that list stays empty, Checker walks the tables and gathers rule
 * breaks into a list of its own, so one run reports many faults instead of stopping at the first.
 * Every fault is logged, and the caller's tables are replaced only when there are none.
 */
#include "game/core/config_tables.h"

#include <cmath>
#include <exception>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/json/table.h"

namespace game {
namespace {

// These names serve the checker's messages only. Loading takes its paths from kConfigPaths, and
// readOne adds the extension itself, so a renamed table has to change in both places.
const char* const kConstFile = "config/const.json";
const char* const kSelfSkillFile = "config/selfSkill.json";
const char* const kEnemySkillFile = "config/enemySkill.json";
const char* const kEnemyFile = "config/enemy.json";
const char* const kTalentFile = "config/talent.json";
const char* const kCurseFile = "config/curse.json";
const char* const kWaveFile = "config/wave.json";
const char* const kAchieveFile = "config/achieve.json";
const char* const kGuideFile = "config/guide.json";

// Turns a missing file or a failed parse into a fault line instead of letting it escape, so the
// tables after this one are still read and reported in the same run. `out` is assigned only once
// readTable has returned, so it keeps its old content on failure.
template <class Key, class Record>
void readOne(const eng::Assets& assets, const char* path, std::map<Key, Record>& out,
             std::vector<std::string>& faults) {
    const std::string file = std::string(path) + ".json";
    const auto text = assets.readText(path, ".json");
    if (!text) {
        faults.push_back(file + ": the file is missing or cannot be read");
        return;
    }
    try {
        out = eng::readTable<Key, Record>(*text, file);
    } catch (const eng::TableError& e) {
        faults.push_back(e.what());
    } catch (const std::exception& e) {
        // A general exception, such as one from the standard library, does not carry the file
        // name, so it is put in front here.
        faults.push_back(file + ": " + e.what());
    }
}

// Prints a row value the way a designer wrote it: 1006, not 1006.000000.
std::string num(float v) {
    // Default stream formatting keeps six significant digits and drops trailing zeros: 0.5 prints
    // as 0.5, while a million switches to exponent form, 1e+06.
    std::ostringstream out;
    out << v;
    return out.str();
}

// The finite test is needed because infinity equals its own floor and would pass as whole. Callers
// rely on this before they cast a row value to a kind and index an array with it.
bool isWhole(float v) {
    return std::isfinite(v) && std::floor(v) == v;
}

// An id written in a float row, truncated the way the game reads it; a value no int can hold
// becomes one that no table uses, rather than an undefined conversion.
int asId(float v) {
    // As a float the largest int rounds up to 2147483648, which no longer fits an int, hence >=
    // and not >. The smallest int is exact as a float, and catching it here gives the same result
    // as casting it.
    if (!std::isfinite(v) || v <= static_cast<float>(std::numeric_limits<int>::min()) ||
        v >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::min();
    // The cast cuts toward zero, so 1006.9 becomes 1006.
    return static_cast<int>(v);
}

// How many numbers a player effect row of each kind needs: delay, selector, kind and the
// parameters the kind reads.
constexpr int kSelfRowLength[23] = {3, 6, 8, 6, 4, 6, 8, 6, 4, 6, 4, 4,
                                    4, 6, 6, 4, 6, 4, 6, 4, 4, 4, 6};
// The same for an active enemy skill's rows, kinds 0..14.
constexpr int kEnemyRowLength[15] = {4, 6, 6, 4, 6, 5, 4, 4, 5, 5, 4, 4, 3, 4, 5};
// Elements of an achievement's effect, by condition kind 0..10.
constexpr int kAchieveLength[11] = {2, 2, 2, 3, 1, 1, 3, 3, 2, 3, 1};

// Bounds far past any shipped value, so that a slip of the keyboard (or a hostile file) cannot
// drive the battle's arithmetic past what its numbers hold.
constexpr int kMostEnemiesOfAWave = 1000;
// One hour, the upper limit for rushTime, missionTime and vsTime alike.
constexpr float kLongestWaveSeconds = 3600;
constexpr int kMostLevels = 100;                 // of a talent or a curse
constexpr float kLargestBonusPerLevel = 1000;    // a talent's or a curse's strength per level

// One pass over one set of tables. It holds a reference to them, so they must outlive it, and run
// gives the fault list away, so an instance is good for a single run.
class Checker {
public:
    // The lookup sets are built before any check because checkEnemySkills needs to know which
    // enemies' lists name a skill in order to read its rows. If const record 0 is absent, voices_
    // stays empty and every named sound is reported as well as the missing key.
    explicit Checker(const ConfigTables& t) : t_(t) {
        if (const constMeta* c = find(t_.constConfig, 0))
            voices_.insert(c->voicePool.begin(), c->voicePool.end());
        for (const auto& [id, enemy] : t_.enemyConfig) {
            activeUse_.insert(enemy.skillSet.begin(), enemy.skillSet.end());
            passiveUse_.insert(enemy.passiveSkillSet.begin(), enemy.passiveSkillSet.end());
        }
    }

    // The checks do not depend on each other's results; their order only sets the order of the
    // report.
    std::vector<std::string> run() {
        checkConst();
        checkSelfSkills();
        checkEnemySkills();
        checkEnemies();
        checkTalents();
        checkCurses();
        checkWaves();
        checkAchievements();
        checkGuide();
        // out_ is a member, so a plain return would copy it.
        return std::move(out_);
    }

private:
    // Returns a pointer into the table, or null for an absent key, which callers must test for. It
    // stays quiet about the absence, so reporting that is up to the require functions.
    template <class Record>
    static const Record* find(const std::map<int, Record>& table, int key) {
        const auto it = table.find(key);
        return it == table.end() ? nullptr : &it->second;
    }

    // Builds one report line, for example: config/enemy.json: key "100", field "type": the rank
    // must be 0..4. An empty field name drops the field part, for faults that concern the whole
    // record or several of its fields.
    void fault(const char* file, int key, const std::string& field, const std::string& what) {
        std::string line = std::string(file) + ": key \"" + std::to_string(key) + "\"";
        if (!field.empty()) line += ", field \"" + field + "\"";
        out_.push_back(line + ": " + what);
    }
    // For faults that belong to the table and not to one record, such as an empty table or a gap
    // in its keys.
    void tableFault(const char* file, const std::string& what) {
        out_.push_back(std::string(file) + ": " + what);
    }

    template <class Record>
    void requireKeys(const char* file, const std::map<int, Record>& table,
                     const std::vector<int>& keys) {
        // Goes on after a miss, so each absent key gets its own line.
        for (int key : keys)
            if (table.count(key) == 0) fault(file, key, "", "missing; the game looks this key up");
    }
    template <class Record>
    void requireRange(const char* file, const std::map<int, Record>& table, int first, int last) {
        // Both ends are included: 0 and 11 ask for twelve keys.
        std::vector<int> keys;
        for (int k = first; k <= last; ++k) keys.push_back(k);
        requireKeys(file, table, keys);
    }
    // Talents, curses and achievements are walked by index, so their keys run 0..n-1.
    template <class Record>
    void requireContiguous(const char* file, const std::map<int, Record>& table) {
        if (table.empty()) {
            tableFault(file, "the table is empty");
            return;
        }
        // std::map iterates in ascending key order, so one counter is enough. Keys 0, 1, 3 report
        // "3" where "2" belongs, and a negative key shows up at the first entry. The check stops
        // at the first mismatch because every later key would be off as well.
        int expected = 0;
        for (const auto& entry : table) {
            if (entry.first != expected) {
                tableFault(file, "keys must run 0, 1, 2, ... without gaps; found \"" +
                                     std::to_string(entry.first) + "\" where \"" +
                                     std::to_string(expected) + "\" belongs");
                return;
            }
            ++expected;
        }
    }
    // Each record repeats its key as `id`. Code may hold a record without the key it came from, so
    // the two have to agree.
    template <class Record>
    void requireIdsMatchKeys(const char* file, const std::map<int, Record>& table) {
        for (const auto& [key, record] : table)
            if (record.id != key)
                fault(file, key, "id", "is " + std::to_string(record.id) + ", not the key");
    }

    void requirePair(const char* file, int key, const char* field, std::size_t size) {
        if (size != 2)
            fault(file, key, field, "needs exactly 2 numbers, has " + std::to_string(size));
    }
    // An empty name means no sound and passes; any other name has to be listed in voicePool.
    void requireSound(const char* file, int key, const char* field, const std::string& name) {
        if (!name.empty() && voices_.count(name) == 0)
            fault(file, key, field, "sound \"" + name + "\" is not in voicePool of " + kConstFile);
    }

    void checkConst() {
        requireKeys(kConstFile, t_.constConfig, {0});
        const constMeta* c = find(t_.constConfig, 0);
        // The missing record has just been reported, and everything below reads from it.
        if (!c) return;
        // Checks that each id of a pool exists in the player skill table and has the type this
        // pool takes. The type is looked at only when the skill was found, since `s` is null
        // otherwise.
        const auto pool = [&](const char* field, const std::vector<int>& ids, int type) {
            for (int id : ids) {
                const selfSkillMeta* s = find(t_.selfSkillConfig, id);
                if (!s)
                    fault(kConstFile, 0, field,
                          "skill " + std::to_string(id) + " is not in " + kSelfSkillFile);
                else if (s->type != type)
                    fault(kConstFile, 0, field,
                          "skill " + std::to_string(id) + " has type " + std::to_string(s->type) +
                              ", the pool takes type " + std::to_string(type));
            }
        };
        pool("handSkillPool", c->handSkillPool, 0);
        pool("statueSkillPool", c->statueSkillPool, 1);
        pool("blessSkillPool", c->blessSkillPool, 2);
        // Balance offers are judged against the blessing pack, so they must be blessings.
        pool("balenceSkillPool", c->balenceSkillPool, 2);
        if (c->strongEnemyPool.empty())
            fault(kConstFile, 0, "strongEnemyPool", "must list the strong soldiers waves send");
        // Repeats are not reported here, unlike in blessSkillPool, because listing an id twice is
        // how this pool makes a soldier more frequent.
        for (int id : c->strongEnemyPool) {
            const enemyMeta* e = find(t_.enemyConfig, id);
            if (!e)
                fault(kConstFile, 0, "strongEnemyPool",
                      "enemy " + std::to_string(id) + " is not in " + kEnemyFile);
            else if (e->type != 1)
                fault(kConstFile, 0, "strongEnemyPool",
                      "enemy " + std::to_string(id) + " has rank " + std::to_string(e->type) +
                          ", the pool takes rank 1");
        }
        // balenceSkillPool is left out of this test, so it may be empty.
        if (c->handSkillPool.empty() || c->statueSkillPool.empty() || c->blessSkillPool.empty())
            fault(kConstFile, 0, "", "the hand, statue and blessing pools must each list skills");
        // Its length counts the distinct blessings, so an id listed twice miscounts them.
        std::set<int> blessings;
        // insert returns false in `second` for an id already seen, so an id listed three times is
        // reported twice.
        for (int id : c->blessSkillPool)
            if (!blessings.insert(id).second)
                fault(kConstFile, 0, "blessSkillPool", "lists " + std::to_string(id) + " twice");

        // Starting at 1 lets an empty or one-element list pass without reading before its start.
        // Equal neighbours count as a fault too: 5, 10, 10 is reported once.
        for (std::size_t i = 1; i < c->hardScullStep.size(); ++i)
            if (c->hardScullStep[i] <= c->hardScullStep[i - 1])
                fault(kConstFile, 0, "hardScullStep", "thresholds must rise from one to the next");
        // Only a shortage is reported; surplus ratios pass.
        if (c->hardExpAddRatio.size() < c->hardScullStep.size())
            fault(kConstFile, 0, "hardExpAddRatio",
                  "needs one ratio per difficulty level (" +
                      std::to_string(c->hardScullStep.size()) + "), has " +
                      std::to_string(c->hardExpAddRatio.size()));

        // voices_ has already merged equal names, so repeats can only be found by walking the pool
        // itself.
        std::set<std::string> names;
        for (const std::string& name : c->voicePool) {
            if (name.empty()) fault(kConstFile, 0, "voicePool", "holds an empty name");
            if (!names.insert(name).second)
                fault(kConstFile, 0, "voicePool", "names \"" + name + "\" twice");
        }
    }

    // Checks each player skill in two stages: its own fields and effect rows first, then rules
    // that depend on what the rows do. The effect loop only notes whether some row opens a zone,
    // and the tests after it compare that with areaType and effectGfx.
    void checkSelfSkills() {
        const char* file = kSelfSkillFile;
        requireKeys(file, t_.selfSkillConfig, {0, -1, 1006, 3009});
        requireIdsMatchKeys(file, t_.selfSkillConfig);
        for (const auto& [key, s] : t_.selfSkillConfig) {
            requirePair(file, key, "bulletOffsetPos", s.bulletOffsetPos.size());
            requirePair(file, key, "effectGfxOffset", s.effectGfxOffset.size());
            requireSound(file, key, "bulletSfx", s.bulletSfx);
            requireSound(file, key, "effectSfx", s.effectSfx);
            if (s.bulletType < 0 || s.bulletType > 7)
                fault(file, key, "bulletType", "must be 0..7");
            if (s.bulletType != 0 && s.bulletGfx.empty())
                fault(file, key, "bulletGfx", "a projectile skill needs its template");
            // The template is demanded only for effectGfxType 0; other types pass without one.
            if (s.effectGfxLifeTime > 0 && s.effectGfxType == 0 && s.effectGfx.empty())
                fault(file, key, "effectGfx", "a visual with a lifetime needs its template");
            // areaType and effectGfx belong to the skill and not to a row, so these flags are
            // collected over the rows and tested once afterwards. That gives one fault per skill,
            // however many zone rows it has. Rows skipped by `continue` do not count.
            bool opensZone = false;
            bool lastingZone = false;
            for (std::size_t j = 0; j < s.effect.size(); ++j) {
                const std::vector<float>& row = s.effect[j];
                const std::string at = "row " + std::to_string(j) + ": ";
                // The order matters: the size is tested before row[2] is read, and the whole and
                // range tests make the cast exact and keep `kind` a valid index into
                // kSelfRowLength, which has 23 entries.
                if (row.size() < 3 || !isWhole(row[2]) || row[2] < 0 || row[2] > 22) {
                    fault(file, key, "effect", at + "needs [delay, target, kind 0..22, ...]");
                    continue;
                }
                const int kind = static_cast<int>(row[2]);
                // This is a minimum, so longer rows pass. Kind 2 reads 8 numbers, so a row of 6 is
                // reported and skipped. The skip also protects the reads below: kinds 17 and 21
                // need 4 numbers, so row[3] exists for them.
                if (static_cast<int>(row.size()) < kSelfRowLength[kind]) {
                    fault(file, key, "effect",
                          at + "kind " + std::to_string(kind) + " reads " +
                              std::to_string(kSelfRowLength[kind]) + " numbers, the row has " +
                              std::to_string(row.size()));
                    continue;
                }
                // A new kind that opens a zone has to be added here, or its skill escapes the
                // areaType test after the loop.
                const bool zone = kind == 0 || kind == 1 || kind == 2 || kind == 6 || kind == 8 ||
                                  kind == 11 || kind == 13 || kind == 14 || kind == 20;
                opensZone = opensZone || zone;
                // Kinds 2 and 6 are zones that last, which makes the skill subject to the
                // effectGfx test at the end as well.
                lastingZone = lastingZone || kind == 2 || kind == 6;
                // Kind 20 is exempt: it counts as a zone for areaType, but may have 0 as its
                // target.
                if (zone && kind != 20 && row[1] == 0)
                    fault(file, key, "effect",
                          at + "kind " + std::to_string(kind) +
                              " acts on enemies; a target of 0 catches only the statue");
                if (kind == 7 && s.target != 1 && s.target != 2 && s.target != 5)
                    fault(file, key, "effect", at + "kind 7 needs a skill target of 1, 2 or 5");
                // The number at index 3 is the skill to cast. asId reads it as the game does, so
                // 1006.0 is looked up as 1006, and a number too large for an int becomes an id the
                // lookup does not find.
                if (kind == 17 || kind == 21) {
                    const int cast = asId(row[3]);
                    if (cast == key)
                        fault(file, key, "effect", at + "casts its own skill without end");
                    else if (t_.selfSkillConfig.count(cast) == 0)
                        fault(file, key, "effect",
                              at + "casts skill " + num(row[3]) + ", which is not in the table");
                }
            }
            if (opensZone && (s.areaType < 1 || s.areaType > 3))
                fault(file, key, "areaType", "rows that open zones need 1, 2 or 3");
            // The lifetime must be exactly 0 for this rule; a lifetime above 0 is covered by the
            // earlier effectGfx test.
            if (lastingZone && s.effectGfxLifeTime == 0 && s.effectGfx.empty())
                fault(file, key, "effectGfx",
                      "a lasting zone with effectGfxLifeTime 0 shows this template over itself");
        }
    }

    // Judges a skill's rows by how enemies use it. One named in a skillSet gets the active rules,
    // one in a passiveSkillSet the passive rules, one in both gets both, and one that no enemy
    // names gets only the general field checks.
    void checkEnemySkills() {
        const char* file = kEnemySkillFile;
        // The ids come from a set, so a missing skill is reported once here even if ten enemies
        // name it; checkEnemies then reports it again for each of those enemies.
        for (int id : activeUse_)
            if (t_.enemySkillConfig.count(id) == 0)
                fault(file, id, "", "missing; an enemy's skillSet names it");
        for (int id : passiveUse_)
            if (t_.enemySkillConfig.count(id) == 0)
                fault(file, id, "", "missing; an enemy's passiveSkillSet names it");
        requireIdsMatchKeys(file, t_.enemySkillConfig);
        for (const auto& [key, s] : t_.enemySkillConfig) {
            requirePair(file, key, "bulletOffsetPos", s.bulletOffsetPos.size());
            requirePair(file, key, "effectGfxOffset", s.effectGfxOffset.size());
            requireSound(file, key, "bulletSfx", s.bulletSfx);
            requireSound(file, key, "effectSfx", s.effectSfx);
            if (activeUse_.count(key) != 0) checkActiveEnemySkill(key, s);
            if (passiveUse_.count(key) != 0) checkPassiveEnemySkill(key, s);
        }
    }

    void checkActiveEnemySkill(int key, const enemySkillMeta& s) {
        const char* file = kEnemySkillFile;
        if ((s.type == 0 || s.type == 1) && s.motion.empty())
            fault(file, key, "motion", "types 0 and 1 play an animation at the cast");
        if (s.bulletType != 0 && s.bulletGfx.empty())
            fault(file, key, "bulletGfx", "a projectile skill needs its template");
        // Those projectiles ignore contacts, and an enemy projectile applies only on contact.
        if (s.bulletType == 3 || s.bulletType == 4 || s.bulletType == 7)
            fault(file, key, "bulletType",
                  "projectile kinds 3, 4 and 7 never touch anything, so the effects never apply");
        if (s.effectGfxLifeTime > 0 && s.effectGfx.empty())
            fault(file, key, "effectGfx", "a visual with a lifetime needs its template");
        // Whether the skill can reach the statue, which kind 3 needs. Without a projectile only
        // target 0 counts; with one, every target except 4 does. So target 2 fails with bulletType
        // 0 and passes with bulletType 1.
        const bool statueTarget = s.bulletType == 0 ? s.target == 0 : s.target != 4;
        for (std::size_t j = 0; j < s.effect.size(); ++j) {
            const std::vector<float>& row = s.effect[j];
            const std::string at = "row " + std::to_string(j) + ": ";
            // As for player skills, this guards the cast and the index, here into the 15 entries
            // of kEnemyRowLength.
            if (row.size() < 3 || !isWhole(row[2]) || row[2] < 0 || row[2] > 14) {
                fault(file, key, "effect", at + "needs [delay, area target, kind 0..14, ...]");
                continue;
            }
            const int kind = static_cast<int>(row[2]);
            if (static_cast<int>(row.size()) < kEnemyRowLength[kind]) {
                fault(file, key, "effect",
                      at + "kind " + std::to_string(kind) + " reads " +
                          std::to_string(kEnemyRowLength[kind]) + " numbers, the row has " +
                          std::to_string(row.size()));
                continue;
            }
            // These kinds work on an area and need a valid areaType. Their area target is fixed by
            // kind: 1 for kinds 0 and 1, which hit the statue, and 0 for the rest, which act on
            // enemies.
            const bool area = kind == 0 || kind == 1 || kind == 4 || kind == 7 || kind == 8 ||
                              kind == 9 || kind == 14;
            if (area && (s.areaType < 1 || s.areaType > 3))
                fault(file, key, "areaType", at + "an area needs 1, 2 or 3");
            if ((kind == 0 || kind == 1) && row[1] != 1)
                fault(file, key, "effect", at + "kinds 0 and 1 hit the statue: area target 1");
            if (area && kind != 0 && kind != 1 && row[1] != 0)
                fault(file, key, "effect",
                      at + "kind " + std::to_string(kind) + " acts on enemies: area target 0");
            if (kind == 3 && !statueTarget)
                fault(file, key, "effect", at + "kind 3 needs the statue as its target");
            // Both kinds carry an enemy id at index 3; the length test above has made sure it is
            // there, since kind 5 needs 5 numbers and kind 6 needs 4.
            if (kind == 5 || kind == 6) requireEnemy(file, key, "effect", row[3]);
            if (kind == 6) requireBomb(file, key, "effect", row[3]);
        }
    }

    // Here a row has one of two layouts, chosen by the skill's type: type 2 is a start passive,
    // [code, value, ...], and any other type is an aura with at least 4 numbers. Both keep their
    // code at index 0, not at index 2 as active skills do.
    void checkPassiveEnemySkill(int key, const enemySkillMeta& s) {
        const char* file = kEnemySkillFile;
        for (std::size_t j = 0; j < s.effect.size(); ++j) {
            const std::vector<float>& row = s.effect[j];
            const std::string at = "row " + std::to_string(j) + ": ";
            if (s.type == 2) {
                // Only two numbers are required, so tests on later ones must check the size
                // themselves.
                if (row.size() < 2 || !isWhole(row[0]) || row[0] < 0 || row[0] > 15) {
                    fault(file, key, "effect", at + "a start passive is [code 0..15, value]");
                    continue;
                }
                const int code = static_cast<int>(row[0]);
                // For these codes the value is an enemy id; code 5 places a timed bomb, so that
                // enemy needs a skillSet too.
                if (code == 1 || code == 5 || code == 7 || code == 13)
                    requireEnemy(file, key, "effect", row[1]);
                if (code == 5) requireBomb(file, key, "effect", row[1]);
                // The interval at index 2 and the cap at index 3 are optional: [13, 100] passes
                // both tests, while [13, 100, 0.4] is reported because 0.4 is below 0.5.
                if (code == 13 && row.size() > 2 && row[2] < 0.5f)
                    fault(file, key, "effect", at + "code 13 calls at most every 0.5 s");
                if (code == 13 && row.size() > 3 && (!isWhole(row[3]) || row[3] < 0))
                    fault(file, key, "effect", at + "code 13's cap is a whole count, 0 for none");
                if (code == 14 && (row[1] < 0 || row[1] > 2))
                    fault(file, key, "effect", at + "code 14 names an element 0, 1 or 2");
            } else if (row.size() < 4 || !isWhole(row[0]) || row[0] < 0 || row[0] > 3) {
                fault(file, key, "effect",
                      at + "an aura is [kind 0..3, radius factor, riders only, value]");
            }
        }
    }

    // The lookup uses the truncated id, but the message prints the number as it stands in the row,
    // so a designer can find it.
    void requireEnemy(const char* file, int key, const char* field, float id) {
        if (t_.enemyConfig.count(asId(id)) == 0)
            fault(file, key, field, "names enemy " + num(id) + ", which is not in " + kEnemyFile);
    }
    // A timed bomb casts the first skill of its skillSet when its fuse ends.
    void requireBomb(const char* file, int key, const char* field, float id) {
        // An unknown enemy gives null and no message here; the callers have already reported it
        // through requireEnemy or requireKeys.
        const enemyMeta* bomb = find(t_.enemyConfig, asId(id));
        if (bomb && bomb->skillSet.empty())
            fault(file, key, field, "enemy " + num(id) + " is a timed bomb and needs a skillSet");
    }

    // Requires the enemies the game looks up by id, then checks every enemy in the table,
    // including ones outside that list.
    void checkEnemies() {
        const char* file = kEnemyFile;
        // The loops below include their upper bounds, so the list ends with 45 keys. An enemy that
        // code starts to look up by a fixed id belongs here as well.
        std::vector<int> keys = {0, 1, 2};
        for (int id = 100; id <= 110; ++id) keys.push_back(id);  // strong enemies
        for (int id = 200; id <= 210; ++id) keys.push_back(id);  // elites
        for (int id = 300; id <= 311; ++id) keys.push_back(id);  // bosses, forms, riders, final
        for (int id : {800, 802, 803, 804, 805, 806}) keys.push_back(id);  // passers-by
        for (int id : {900, 901}) keys.push_back(id);  // the enemy blessings' flag and bomb
        requireKeys(file, t_.enemyConfig, keys);
        requireIdsMatchKeys(file, t_.enemyConfig);
        for (const auto& [key, e] : t_.enemyConfig) {
            if (e.prefab.empty()) fault(file, key, "prefab", "every enemy needs its rig template");
            if (e.type < 0 || e.type > 4) fault(file, key, "type", "the rank must be 0..4");
            if (e.bloodBase <= 0) fault(file, key, "bloodBase", "must be above 0");
            // Repeats from the enemy's side what checkEnemySkills reports from the skill's side,
            // so the report names the enemy whose list has to be corrected.
            for (int id : e.skillSet)
                if (t_.enemySkillConfig.count(id) == 0)
                    fault(file, key, "skillSet",
                          "skill " + std::to_string(id) + " is not in " + kEnemySkillFile);
            for (int id : e.passiveSkillSet)
                if (t_.enemySkillConfig.count(id) == 0)
                    fault(file, key, "passiveSkillSet",
                          "skill " + std::to_string(id) + " is not in " + kEnemySkillFile);
        }
        // Enemy 901 needs a skillSet even when no skill row names it. If the record is absent,
        // requireKeys has said so and this adds nothing.
        requireBomb(file, 901, "skillSet", 901);
    }

    // Contiguous keys alone would accept a table of three talents, so the range 0..11 is required
    // separately. Further talents may follow as long as there is no gap.
    void checkTalents() {
        requireContiguous(kTalentFile, t_.talentConfig);
        requireIdsMatchKeys(kTalentFile, t_.talentConfig);
        for (const auto& [key, talent] : t_.talentConfig) {
            // cost has one entry per level, so its length is the level count and must lie in
            // 1..100.
            if (talent.cost.empty() || talent.cost.size() > static_cast<std::size_t>(kMostLevels))
                fault(kTalentFile, key, "cost",
                      "a talent has 1.." + std::to_string(kMostLevels) + " levels");
            // Written as a negated <= so that NaN, which fails every comparison, is reported too;
            // 1000 and -1000 themselves pass.
            if (!(std::fabs(talent.dataPerLevel) <= kLargestBonusPerLevel))
                fault(kTalentFile, key, "dataPerLevel", "must be within ±" + num(kLargestBonusPerLevel));
        }
        // Battle rules read talents 0..11 by id.
        requireRange(kTalentFile, t_.talentConfig, 0, 11);
    }

    void checkCurses() {
        requireContiguous(kCurseFile, t_.curseConfig);
        requireIdsMatchKeys(kCurseFile, t_.curseConfig);
        for (const auto& [key, curse] : t_.curseConfig) {
            // A curse states its level count directly, where a talent derives it from the length
            // of its cost list.
            if (curse.maxLevel < 1 || curse.maxLevel > kMostLevels)
                fault(kCurseFile, key, "maxLevel", "must be 1.." + std::to_string(kMostLevels));
            if (!(std::fabs(curse.dataEveryLevel) <= kLargestBonusPerLevel))
                fault(kCurseFile, key, "dataEveryLevel", "must be within ±" + num(kLargestBonusPerLevel));
        }
        requireRange(kCurseFile, t_.curseConfig, 0, 11);  // battle rules read 0..11 by id
    }

    // The remainder of the wave number by 5 decides which rules apply: 0 is a boss wave, 2 a
    // mission wave, 4 a challenge wave. Waves past 21 are allowed and follow the same rules.
    void checkWaves() {
        const char* file = kWaveFile;
        requireRange(file, t_.waveConfig, 1, 21);
        requireIdsMatchKeys(file, t_.waveConfig);
        for (const auto& [w, wave] : t_.waveConfig) {
            if (wave.rushNum < 0 || wave.rushNum > kMostEnemiesOfAWave)
                fault(file, w, "rushNum", "must be 0.." + std::to_string(kMostEnemiesOfAWave));
            // The three durations share one test, and the field name travels with the value for
            // the message. The range is negated so that NaN is reported as well.
            for (const auto& [field, seconds] : {std::pair{"rushTime", wave.rushTime},
                                                 {"missionTime", wave.missionTime},
                                                 {"vsTime", wave.vsTime}})
                if (!(seconds >= 0 && seconds <= kLongestWaveSeconds))
                    fault(file, w, field,
                          "must be 0.." + std::to_string(static_cast<int>(kLongestWaveSeconds)) +
                              " seconds");
            // Waves 5, 10, 15 and 20 are exempt and may have no rush at all.
            if (w % 5 != 0 && (wave.rushNum <= 0 || wave.rushTime <= 0))
                fault(file, w, "rushNum", "a wave that is not a boss wave spawns enemies");
            // This covers waves 2, 7, 12 and 17.
            if (w % 5 == 2 && (wave.missionNum <= 0 || wave.missionTime <= 0))
                fault(file, w, "missionNum", "a mission wave needs missionNum and missionTime");
            // Equal numbers pass: with a rushNum of 30, a missionNum of 30 is accepted and 31 is
            // reported.
            if (w % 5 == 2 && wave.missionNum > wave.rushNum)
                fault(file, w, "missionNum", "asks for more kills than the wave spawns");
            // This covers waves 4, 9, 14 and 19.
            if (w % 5 == 4 && wave.vsTime <= 0)
                fault(file, w, "vsTime", "a challenge wave needs the length of its race");
        }
        // 21 leaves a remainder of 1, so the mission rule above does not demand its missionTime.
        // An absent wave 21 was reported by requireRange.
        if (const waveMeta* last = find(t_.waveConfig, 21); last && last->missionTime <= 0)
            fault(file, 21, "missionTime", "the final wave needs its survival time");
    }

    void checkAchievements() {
        const char* file = kAchieveFile;
        requireContiguous(file, t_.achieveConfig);
        requireIdsMatchKeys(file, t_.achieveConfig);
        for (const auto& [key, a] : t_.achieveConfig) {
            // The order of this chain protects its reads: the list is not empty before element 0
            // is read, element 0 is in 0..10 before it indexes kAchieveLength, and the length is
            // right before element 1 is read.
            if (a.effect.empty() || a.effect[0] < 0 || a.effect[0] > 10) {
                fault(file, key, "effect", "element 0 must be a condition kind 0..10");
            } else if (static_cast<int>(a.effect.size()) != kAchieveLength[a.effect[0]]) {
                // The length must match exactly, unlike skill rows, which may be longer. For kind
                // 3, [3, 7, 50] passes, [3, 7] fails here, and [3, 8, 50] fails the counter test
                // below.
                fault(file, key, "effect",
                      "kind " + std::to_string(a.effect[0]) + " takes " +
                          std::to_string(kAchieveLength[a.effect[0]]) + " numbers");
            } else if (a.effect[0] == 3 && (a.effect[1] < 0 || a.effect[1] > 7)) {
                fault(file, key, "effect", "kind 3 counts with counter 0..7");
            }
            if (a.reward.size() != 2 || a.reward[0] < 0 || a.reward[0] > 1 || a.reward[1] <= 0)
                fault(file, key, "reward", "must be [0 stones or 1 experience, amount above 0]");
        }
    }

    // Checks each step by itself first, then follows `next` from each starting step to see that
    // the chain ends.
    void checkGuide() {
        const char* file = kGuideFile;
        requireKeys(file, t_.guideConfig, {100, 200, 300, 400, 500, 502, 600, 609});
        requireIdsMatchKeys(file, t_.guideConfig);
        for (const auto& [key, g] : t_.guideConfig) {
            requirePair(file, key, "pos", g.pos.size());
            requirePair(file, key, "size", g.size.size());
            requirePair(file, key, "talkPos", g.talkPos.size());
            // -1 ends a chain and is not looked up as a step.
            if (g.next != -1 && t_.guideConfig.count(g.next) == 0)
                fault(file, key, "next", "step " + std::to_string(g.next) + " does not exist");
        }
        // Every chain must end at -1; the progress steps must lie on the chains that set them.
        const std::pair<int, int> chains[] = {{100, 0}, {200, 0},   {300, 0},
                                              {400, 0}, {500, 502}, {600, 609}};
        // The second number is the step a chain must contain, with 0 for no such demand. Only the
        // chains from 500 and 600 have one: 502 and 609.
        for (const auto& [start, mustPass] : chains) {
            std::set<int> seen;
            bool passed = mustPass == 0;
            // The walk ends at -1, at a step that does not exist, or at a step seen before, so it
            // finishes even on a looping table.
            for (int step = start; step != -1;) {
                const guideMeta* g = find(t_.guideConfig, step);
                if (!g) break;  // reported above
                // A second visit means a loop: 500 to 501 and back to 500 is reported for start
                // 500, naming step 500 as the point of return.
                if (!seen.insert(step).second) {
                    fault(file, start, "next",
                          "the chain from here loops back to step " + std::to_string(step) +
                              " and never ends");
                    break;
                }
                passed = passed || step == mustPass;
                step = g->next;
            }
            // This also runs after a walk that was cut short, so a chain that breaks before 502
            // gets a line for the break and one for the step it never reached.
            if (!passed)
                fault(file, start, "next",
                      "the chain from here must pass step " + std::to_string(mustPass));
        }
    }

    const ConfigTables& t_;
    std::set<std::string> voices_;
    // Skill ids named in an enemy's skillSet; passiveUse_ holds those from a passiveSkillSet. An
    // id may be in both.
    std::set<int> activeUse_;
    std::set<int> passiveUse_;
    std::vector<std::string> out_;
};

}  // namespace

// Returns true and replaces `tables` only if every table loaded and passed the checks. Otherwise
// it logs each fault, returns false and leaves `tables` as it was, so a failed load never hands
// over a half-read set.
bool loadAllJson(const eng::Assets& assets, ConfigTables& tables) {
    ConfigTables read;
    std::vector<std::string> faults;
    // The index ties each path to its member, so the order of kConfigPaths must match these lines;
    // a path inserted in the middle shifts every table after it.
    readOne(assets, kConfigPaths[0], read.constConfig, faults);
    readOne(assets, kConfigPaths[1], read.localConfig, faults);
    readOne(assets, kConfigPaths[2], read.selfSkillConfig, faults);
    readOne(assets, kConfigPaths[3], read.enemySkillConfig, faults);
    readOne(assets, kConfigPaths[4], read.enemyConfig, faults);
    readOne(assets, kConfigPaths[5], read.talentConfig, faults);
    readOne(assets, kConfigPaths[6], read.curseConfig, faults);
    readOne(assets, kConfigPaths[7], read.waveConfig, faults);
    readOne(assets, kConfigPaths[8], read.achieveConfig, faults);
    readOne(assets, kConfigPaths[9], read.guideConfig, faults);
    // Cross-table rules only make sense once every table has been read.
    if (faults.empty()) faults = checkTables(read);
    for (const std::string& line : faults) eng::log::error("config: ", line);
    if (!faults.empty()) return false;
    // The only place where the caller's tables change.
    tables = std::move(read);
    return true;
}

// Only reads the tables, so it can also judge a set built without loadAllJson. An empty result
// means no rule was broken.
std::vector<std::string> checkTables(const ConfigTables& tables) {
    return Checker(tables).run();
}

}  // namespace game
