/*
 * Tests the configuration tables that loadAllJson reads, from two sides. One suite loads the
 * shipped tables once, keeps them and the captured log in static members, and lets its tests read
 * them to check the ties between records. The other side breaks things on purpose: JSON files in a
 * temporary copy, to see that a load fails, names the place and leaves the caller's tables alone,
 * and in-memory copies handed straight to checkTables. Faults come back as text, through a log
 * sink swapped in for a while or as returned lines, so the wording of the messages is itself under
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "build_config.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/json/table.h"
#include "engine/render/atlas.h"
#include "game/core/config_tables.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using game::ConfigTables;

// Collects warnings and errors of the debug log while it lives.
class LogCapture {
public:
    // The sink holds this object's address, so a capture has to stay where it was built until its
    // destructor has run. The sink it replaces comes back from setSink and is kept for that
    // moment.
    LogCapture() {
        previous_ = eng::log::setSink([this](eng::log::Level level, std::string_view line) {
            // The comparison relies on the levels being declared in rising order of severity.
            // Lines below warning are dropped, and none is passed on to the sink that was there
            // before.
            if (level >= eng::log::Level::warning) lines.emplace_back(line);
        });
    }
    // Puts the earlier sink back, which also removes the one pointing into this object. Captures
    // that overlap must end in the reverse order of their creation, or a sink of a dead capture
    // would be installed again.
    ~LogCapture() { eng::log::setSink(std::move(previous_)); }
    // Every line gets a newline at its end, the last one too, so an empty result means that no
    // line was captured. Tests compare against "" on that ground.
    std::string joined() const {
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        return out;
    }
    // Kept in the order of arrival, which the test of the missing files depends on.
    std::vector<std::string> lines;

private:
    eng::log::Sink previous_;
};

// Gives the list returned by checkTables the same shape as a captured log: one newline after each
// entry, and "" for an empty list.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// ---- the tables as they ship ----

class ShippedTables : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the files are read a single time. The text
    // of the log is copied to the heap because the capture itself ends with this function.
    static void SetUpTestSuite() {
        LogCapture log;
        tables = new ConfigTables;
        // The result is stored instead of asserted here, so that a failed load shows up as the
        // failure of a test of its own.
        loaded = game::loadAllJson(eng::Assets(build::assetsDir), *tables);
        faults = new std::string(log.joined());
    }
    // The pointers are cleared after the delete so that nothing stale is left behind when the
    // suite is run again in the same process, as with gtest's repeat option.
    static void TearDownTestSuite() {
        delete tables;
        delete faults;
        tables = nullptr;
        faults = nullptr;
    }
    // Shared by all tests of the suite, so a test must only read it: a change would carry over
    // into the tests that follow. Use at, find or count, since operator[] on a map would add a
    // missing key.
    static inline ConfigTables* tables = nullptr;
    static inline std::string* faults = nullptr;
    static inline bool loaded = false;
};

// A load can succeed and still warn, so the captured text is checked as well as the result.
TEST_F(ShippedTables, LoadWithoutAnyFault) {
    EXPECT_TRUE(loaded);
    EXPECT_EQ(*faults, "");
    EXPECT_FALSE(tables->localConfig.empty());
}

// Keys the program looks up without a guard: a missing one is a crash in the middle of a run.
TEST_F(ShippedTables, HoldEveryKeyTheGameLooksUpDirectly) {
    struct Lookup {
        const char* table;
        std::vector<int> keys;
    };
    // Both ends are included: range(100, 110) gives eleven keys, 100 to 110.
    const auto range = [](int first, int last) {
        std::vector<int> keys;
        for (int k = first; k <= last; ++k) keys.push_back(k);
        return keys;
    };
    // A table may appear in several rows, each adding more keys. A key that the code begins to
    // look up without a guard belongs here too.
    const Lookup lookups[] = {
        {"const", {0}},
        {"selfSkill", {0, -1, 1006, 3009}},
        {"enemy", {0, 1, 2}},
        {"enemy", range(100, 110)},
        {"enemy", range(200, 210)},
        {"enemy", range(300, 311)},  // bosses, the other two forms, riders, Satan
        {"enemy", {800, 802, 803, 804, 805, 806}},
        {"enemy", {900, 901}},  // the flag and the bomb of enemy blessings 4 and 8
        {"wave", range(1, 21)},
        {"guide", {100, 200, 300, 400, 500, 502, 600, 609}},
    };
    // The tables hold different record types, so each is hidden behind a function that answers
    // whether a key is there. A table name used in a row above but absent here makes has.at throw.
    const std::map<std::string, std::function<bool(int)>> has = {
        {"const", [&](int k) { return tables->constConfig.count(k) == 1; }},
        {"selfSkill", [&](int k) { return tables->selfSkillConfig.count(k) == 1; }},
        {"enemy", [&](int k) { return tables->enemyConfig.count(k) == 1; }},
        {"wave", [&](int k) { return tables->waveConfig.count(k) == 1; }},
        {"guide", [&](int k) { return tables->guideConfig.count(k) == 1; }},
    };
    for (const Lookup& lookup : lookups)
        for (int key : lookup.keys)
            EXPECT_TRUE(has.at(lookup.table)(key)) << lookup.table << " " << key;
}

// Compares the keys in the order of iteration with 0, 1, 2 and so on. Keys 0, 1, 3 would be held
// against 0, 1, 2 and fail, so a gap is found as well as a wrong count.
TEST_F(ShippedTables, WalkedTablesRunFromZeroWithoutGaps) {
    const auto keysOf = [](const auto& table) {
        std::vector<int> keys;
        for (const auto& entry : table) keys.push_back(entry.first);
        return keys;
    };
    const auto zeroTo = [](std::size_t n) {
        std::vector<int> keys;
        for (std::size_t k = 0; k < n; ++k) keys.push_back(static_cast<int>(k));
        return keys;
    };
    // Talents and curses are read by id 0..11 in battle, so they have exactly twelve records.
    EXPECT_EQ(keysOf(tables->talentConfig), zeroTo(12));
    EXPECT_EQ(keysOf(tables->curseConfig), zeroTo(12));
    // An empty table would match zeroTo(0) and pass the next check, so it is ruled out first.
    ASSERT_FALSE(tables->achieveConfig.empty());
    EXPECT_EQ(keysOf(tables->achieveConfig), zeroTo(tables->achieveConfig.size()));
}

// Code that holds only a record can use its id to find it again in the table, which works only
// while id and key agree. Local texts are keyed by string and carry the key in a field called key.
TEST_F(ShippedTables, EveryIdEqualsItsKey) {
    const auto check = [](const char* name, const auto& table) {
        for (const auto& [key, record] : table) EXPECT_EQ(record.id, key) << name;
    };
    check("selfSkill", tables->selfSkillConfig);
    check("enemySkill", tables->enemySkillConfig);
    check("enemy", tables->enemyConfig);
    check("talent", tables->talentConfig);
    check("curse", tables->curseConfig);
    check("wave", tables->waveConfig);
    check("achieve", tables->achieveConfig);
    check("guide", tables->guideConfig);
    for (const auto& [key, record] : tables->localConfig) EXPECT_EQ(record.key, key);
}

// Types 0, 1 and 2 separate hand, statue and blessing skills; balenceSkillPool draws on type 2 as
// well, the same type as the blessings.
TEST_F(ShippedTables, PoolsOfferSkillsOfTheirOwnPack) {
    const game::constMeta& c = tables->constConfig.at(0);
    struct Pool {
        const char* name;
        const std::vector<int>& ids;
        int type;
    };
    const Pool pools[] = {{"handSkillPool", c.handSkillPool, 0},
                          {"statueSkillPool", c.statueSkillPool, 1},
                          {"blessSkillPool", c.blessSkillPool, 2},
                          {"balenceSkillPool", c.balenceSkillPool, 2}};
    for (const Pool& pool : pools) {
        EXPECT_FALSE(pool.ids.empty()) << pool.name;
        for (int id : pool.ids) {
            const auto it = tables->selfSkillConfig.find(id);
            // Has to be an ASSERT: it leaves the test before the next line would read through the
            // end iterator.
            ASSERT_NE(it, tables->selfSkillConfig.end()) << pool.name << " " << id;
            EXPECT_EQ(it->second.type, pool.type) << pool.name << " " << id;
        }
    }
    // The blessing pool's length counts the distinct blessings.
    EXPECT_EQ(std::set<int>(c.blessSkillPool.begin(), c.blessSkillPool.end()).size(),
              c.blessSkillPool.size());
    // The tutorial grants a statue skill and a hand skill, then offers the hand one's upgrade
    // in place of the hand card.
    EXPECT_EQ(tables->selfSkillConfig.at(1006).type, 1);
    EXPECT_EQ(tables->selfSkillConfig.at(3009).type, 0);
}

TEST_F(ShippedTables, EnemiesNameSkillsAndEnemiesThatExist) {
    // Gathers the enemies that skills refer to, from passive rows and from ordinary effects, and
    // looks them up together at the end. Being a set, it reports a missing enemy once however many
    // skills name it.
    std::set<int> namedEnemies;
    for (const auto& [id, enemy] : tables->enemyConfig) {
        for (int skill : enemy.skillSet)
            EXPECT_EQ(tables->enemySkillConfig.count(skill), 1u)
                << "enemy " << id << " skill " << skill;
        for (int skill : enemy.passiveSkillSet) {
            const auto it = tables->enemySkillConfig.find(skill);
            ASSERT_NE(it, tables->enemySkillConfig.end()) << "enemy " << id << " passive " << skill;
            // Only type 2 rows are laid out as a code followed by its value. Rows of other types
            // put their kind in the third place and are handled in the loop further down.
            if (it->second.type != 2) continue;
            for (const std::vector<float>& row : it->second.effect) {
                // Rows are stored as floats, so the code is cut to an int before comparing. A row
                // {13, 3, 3, 2} passes the length check with four numbers and adds enemy 3; the
                // same row with three numbers would fail.
                const int code = static_cast<int>(row[0]);
                // A repeated summon may also give its pace and its cap.
                if (code == 13)
                    ASSERT_TRUE(row.size() == 2u || row.size() == 4u) << "passive " << skill;
                else
                    ASSERT_EQ(row.size(), 2u) << "passive " << skill;
                // Death flags, bombs and repeated summons name an enemy in the value.
                if (code == 1 || code == 5 || code == 7 || code == 13)
                    namedEnemies.insert(static_cast<int>(row[1]));
            }
        }
    }
    // In skills of other types the kind stands at index 2, and kinds 5 and 6 name an enemy at
    // index 3. The size is tested before either is read, since rows differ in length.
    for (const auto& [id, skill] : tables->enemySkillConfig)
        for (const std::vector<float>& row : skill.effect)
            if (skill.type != 2 && row.size() >= 4 && (row[2] == 5 || row[2] == 6))
                namedEnemies.insert(static_cast<int>(row[3]));
    // Without this the loop below would pass on an empty set, for instance if the layout of the
    // rows changed and nothing was recognised any more.
    EXPECT_FALSE(namedEnemies.empty());
    for (int id : namedEnemies) EXPECT_EQ(tables->enemyConfig.count(id), 1u) << "enemy " << id;
    // A time bomb casts its first skill when its fuse runs out.
    EXPECT_FALSE(tables->enemyConfig.at(901).skillSet.empty());
}

TEST_F(ShippedTables, GuideChainsEndAndPassTheProgressSteps) {
    // Checks each link by itself first. The walk below uses at, which throws on a step that does
    // not exist.
    for (const auto& [id, step] : tables->guideConfig)
        EXPECT_TRUE(step.next == -1 || tables->guideConfig.count(step.next) == 1)
            << "step " << id << " goes on to " << step.next;
    const auto chain = [&](int start) {
        std::vector<int> steps;
        // The size limit ends a walk that would otherwise circle forever. With three steps in the
        // table, a chain without a loop has at most three entries, while a looping one is cut off
        // at four; one entry more than the table holds therefore proves a loop.
        for (int step = start; step != -1 && steps.size() <= tables->guideConfig.size();
             step = tables->guideConfig.at(step).next)
            steps.push_back(step);
        return steps;
    };
    const auto contains = [](const std::vector<int>& steps, int step) {
        return std::find(steps.begin(), steps.end(), step) != steps.end();
    };
    for (int start : {100, 200, 300, 400, 500, 600})
        EXPECT_LE(chain(start).size(), tables->guideConfig.size())
            << "the chain from " << start << " loops";
    // Reaching the end is not enough: the chain from 500 must go through 502, and the one from 600
    // through 609.
    EXPECT_TRUE(contains(chain(500), 502));
    EXPECT_TRUE(contains(chain(600), 609));
}

TEST_F(ShippedTables, VoicePoolNamesEveryClipOnceAndSkillsPlayOnlyThose) {
    const std::vector<std::string>& pool = tables->constConfig.at(0).voicePool;
    // The set drops repeats, so it is smaller than the pool as soon as one name occurs twice.
    const std::set<std::string> names(pool.begin(), pool.end());
    EXPECT_EQ(names.size(), pool.size()) << "a name is listed twice";
    // Compared for equality, so a clip added to or taken out of the pool needs the same change
    // here.
    const std::set<std::string> clips = {
        "click",     "card",      "drawStartSkill", "gold",      "addWall",   "electricHit",
        "lightBall", "killAll",   "fireHit",        "mainBgm",   "battleBgm", "bossBgm",
        "sadanBgm",  "smallRain", "bigRain",        "smallWind", "bigWind",   "hitBlow",
        "hitFire",   "hitShock",  "hitIce",         "hitGuard",  "statueHit"};
    EXPECT_EQ(names, clips);
    const eng::Assets assets(build::assetsDir);
    // A clip counts as present if its JSON file is found in either the sound or the music folder.
    for (const std::string& name : names)
        EXPECT_TRUE(assets.exists("sound/" + name, ".json") ||
                    assets.exists("music/" + name, ".json"))
            << name;
    // An empty name is accepted and stands for no sound; any other has to be in the pool.
    const auto playable = [&](const std::string& sound) {
        return sound.empty() || names.count(sound) == 1;
    };
    for (const auto& [id, s] : tables->selfSkillConfig)
        EXPECT_TRUE(playable(s.bulletSfx) && playable(s.effectSfx)) << "skill " << id;
    for (const auto& [id, s] : tables->enemySkillConfig)
        EXPECT_TRUE(playable(s.bulletSfx) && playable(s.effectSfx)) << "enemy skill " << id;
}

TEST_F(ShippedTables, SkillIconsAreSpritesOfTheSkillAtlas) {
    // Holds the log during the test, so warnings raised while the atlases are read do not go to
    // the usual sink.
    LogCapture log;
    const eng::AtlasLibrary atlases{eng::Assets(build::assetsDir)};
    const eng::SpriteAtlas* skills = atlases.find("image/skill/skill");
    ASSERT_NE(skills, nullptr);
    for (const auto& [id, s] : tables->selfSkillConfig)
        EXPECT_NE(skills->find(s.icon), nullptr) << "skill " << id << " icon \"" << s.icon << "\"";
}

TEST_F(ShippedTables, WavesGetHarder) {
    // Starts below zero so that wave 1 passes with a ratio of 0. Equal values are allowed from one
    // wave to the next; only a drop fails.
    float bloodRatio = -1;
    int rushNum = 0;
    for (int w = 1; w <= 21; ++w) {
        const game::waveMeta& wave = tables->waveConfig.at(w);
        EXPECT_GE(wave.bloodRatio, bloodRatio) << "wave " << w;
        bloodRatio = wave.bloodRatio;
        // Skipping comes after the blood check, so these waves still count for bloodRatio. As
        // rushNum keeps its old value, wave 6 is compared with wave 4, and wave 11 with wave 9.
        if (w % 5 == 0 || w == 21) continue;  // bosses spawn no crowd; wave 21 is a survival wave
        EXPECT_GE(wave.rushNum, rushNum) << "wave " << w;
        rushNum = wave.rushNum;
    }
}

// ---- faults ----

// A copy of the shipped tables in a folder of the test's own, to break on purpose.
class BrokenTables : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test begins with an unbroken copy and the
    // shipped files are not touched. Only the config folder is copied, which is all that
    // loadAllJson is given to read here.
    void SetUp() override {
        fs::copy(fs::path(build::assetsDir) / "config", dir.path() / "config",
                 fs::copy_options::recursive);
    }
    eng::Json read(const std::string& file) const {
        std::ifstream in(dir.path() / "config" / file);
        return eng::Json::parse(in);
    }
    void write(const std::string& file, const eng::Json& json) const {
        dir.write("config/" + file, json.dump(2));
    }
    test::TempDir dir;
};

TEST_F(BrokenTables, AWrongTypeFailsTheLoadNamingFileKeyAndField) {
    struct Case {
        const char* file;
        const char* key;
        const char* field;
        eng::Json value;
    };
    // The fault may be the whole value or lie deep inside it: voicePool is still an array but
    // holds a number, and the effect row has a string as its third entry. Each table has at least
    // one case.
    const Case cases[] = {
        {"const.json", "0", "voicePool", eng::Json::array({1})},
        {"local.json", "noCoin", "en", 3},
        {"selfSkill.json", "3009", "bulletCollideDestory", 1},
        {"selfSkill.json", "0", "effect", eng::Json::parse(R"([[0, 1, "one"]])")},
        {"enemySkill.json", "12", "cd", "long"},
        {"enemy.json", "105", "bloodBase", 2.5},
        {"talent.json", "3", "cost", 100},
        {"curse.json", "7", "maxLevel", "5"},
        {"wave.json", "21", "missionTime", eng::Json::array()},
        {"achieve.json", "4", "reward", eng::Json::parse(R"([0, "ten"])")},
        {"guide.json", "502", "attachUI", false},
    };
    for (const Case& c : cases) {
        // All cases share one folder, so the file is kept as it was and written back after the
        // load. Otherwise the next case would meet two faults.
        const eng::Json original = read(c.file);
        eng::Json broken = original;
        // Replaces a single field and leaves the rest of the record as shipped, so the message can
        // be tied to that field.
        broken[c.key][c.field] = c.value;
        write(c.file, broken);

        ConfigTables tables;
        tables.waveConfig[99].id = 99;  // a marker: a failed load must leave the tables alone
        LogCapture log;
        const bool ok = game::loadAllJson(eng::Assets(dir.path()), tables);
        write(c.file, original);

        EXPECT_FALSE(ok) << c.file << " " << c.field;
        // For the enemy case this gives: config/enemy.json: key "105", field "bloodBase". Only the
        // place is compared, and the description of the fault after it may be worded freely.
        const std::string where =
            std::string("config/") + c.file + ": key \"" + c.key + "\", field \"" + c.field + "\"";
        EXPECT_NE(log.joined().find(where), std::string::npos) << "wanted " << where << "\ngot\n"
                                                               << log.joined();
        // One entry means that the marker survived and no shipped wave was added. The empty
        // localConfig shows that tables read without fault are held back as well.
        EXPECT_EQ(tables.waveConfig.size(), 1u);
        EXPECT_EQ(tables.localConfig.size(), 0u);
    }
}

TEST_F(BrokenTables, EveryMissingFileIsReportedInLoadOrder) {
    fs::remove_all(dir.path() / "config");
    LogCapture log;
    ConfigTables tables;
    EXPECT_FALSE(game::loadAllJson(eng::Assets(dir.path()), tables));
    // The whole log is compared, so a loader that stopped at the first missing file, changed the
    // order or added a line would fail.
    std::string expected;
    for (const char* path : {"const", "local", "selfSkill", "enemySkill", "enemy", "talent",
                             "curse", "wave", "achieve", "guide"})
        expected += std::string("config: config/") + path +
                    ".json: the file is missing or cannot be read\n";
    EXPECT_EQ(log.joined(), expected);
}

TEST_F(BrokenTables, ARuleBrokenAcrossTablesFailsTheLoad) {
    eng::Json guide = read("guide.json");
    // 777 is a number like any other step, so reading the field succeeds and the fault is found
    // only when the link is followed up. The load must still fail and hand over nothing.
    guide["501"]["next"] = 777;
    write("guide.json", guide);
    LogCapture log;
    ConfigTables tables;
    EXPECT_FALSE(game::loadAllJson(eng::Assets(dir.path()), tables));
    EXPECT_NE(log.joined().find(
                  "config/guide.json: key \"501\", field \"next\": step 777 does not exist"),
              std::string::npos)
        << log.joined();
    EXPECT_TRUE(tables.guideConfig.empty());
}

// checkTables on the shipped tables with one rule broken at a time: each fault is found and
// named by file, key and field.
TEST(CheckTables, NamesEachBrokenRule) {
    // The shipped tables have to pass checkTables first; otherwise a message found below might not
    // come from the rule that was broken.
    ConfigTables shipped;
    ASSERT_TRUE(game::loadAllJson(eng::Assets(build::assetsDir), shipped));
    ASSERT_EQ(joined(game::checkTables(shipped)), "");

    // breakIt changes the tables it is given, and expected is a piece of the message that must
    // then appear. The rule is there only for the text of a failure.
    struct Case {
        const char* rule;
        std::function<void(ConfigTables&)> breakIt;
        const char* expected;
    };
    // Each row breaks one thing in data that is otherwise valid. Setting the next of step 609 to
    // 600, for example, closes the chain from 600 into a circle, while ending step 501 at -1 keeps
    // the chain from 500 from reaching 502.
    const Case cases[] = {
        {"a spawned enemy is missing", [](ConfigTables& t) { t.enemyConfig.erase(305); },
         "config/enemy.json: key \"305\": missing"},
        {"the final wave is missing", [](ConfigTables& t) { t.waveConfig.erase(21); },
         "config/wave.json: key \"21\": missing"},
        {"the tutorial's skill is missing", [](ConfigTables& t) { t.selfSkillConfig.erase(3009); },
         "config/selfSkill.json: key \"3009\": missing"},
        {"an id differs from its key", [](ConfigTables& t) { t.selfSkillConfig.at(1006).id = 7; },
         "config/selfSkill.json: key \"1006\", field \"id\""},
        {"a pool offers a skill of another pack",
         [](ConfigTables& t) { t.constConfig.at(0).handSkillPool.push_back(1001); },
         "field \"handSkillPool\": skill 1001 has type 1"},
        {"a pool names no skill",
         [](ConfigTables& t) { t.constConfig.at(0).blessSkillPool.push_back(2999); },
         "field \"blessSkillPool\": skill 2999 is not in"},
        {"a blessing is pooled twice",
         [](ConfigTables& t) { t.constConfig.at(0).blessSkillPool.push_back(2001); },
         "field \"blessSkillPool\": lists 2001 twice"},
        {"a sound is listed twice",
         [](ConfigTables& t) { t.constConfig.at(0).voicePool.push_back("click"); },
         "field \"voicePool\": names \"click\" twice"},
        {"a skill plays an unknown sound",
         [](ConfigTables& t) { t.selfSkillConfig.at(3001).effectSfx = "boom"; },
         "key \"3001\", field \"effectSfx\": sound \"boom\""},
        {"an offset has three numbers",
         [](ConfigTables& t) {
             t.selfSkillConfig.at(0).bulletOffsetPos = {0, 0, 0};
         },
         "key \"0\", field \"bulletOffsetPos\": needs exactly 2 numbers"},
        {"an effect row is too short for its kind",
         [](ConfigTables& t) {
             // The row has five numbers and its third, 2, is the kind, which reads eight.
             t.selfSkillConfig.at(0).effect = {{0, 1, 2, 4, 0.5}};
         },
         "key \"0\", field \"effect\": row 0: kind 2 reads 8 numbers"},
        {"a zone row aims at the statue",
         [](ConfigTables& t) { t.selfSkillConfig.at(0).effect[0][1] = 0; },
         "key \"0\", field \"effect\": row 0: kind 1 acts on enemies"},
        {"an enemy names a missing skill",
         [](ConfigTables& t) { t.enemyConfig.at(300).skillSet.push_back(9999); },
         "config/enemy.json: key \"300\", field \"skillSet\": skill 9999"},
        {"a death flag names a missing enemy",
         [](ConfigTables& t) {
             // Code 1 takes the enemy's id as its second number, and no enemy has the key 9999.
             t.enemySkillConfig.at(501).effect = {{1, 9999}};
         },
         "config/enemySkill.json: key \"501\", field \"effect\": names enemy 9999"},
        {"a repeated summon faster than the field's pace",
         [](ConfigTables& t) { t.enemySkillConfig.at(518).effect = {{13, 3, 0.1f, 3}}; },
         "key \"518\", field \"effect\": row 0: code 13 calls at most every 0.5 s"},
        {"a repeated summon capped at a fraction",
         [](ConfigTables& t) { t.enemySkillConfig.at(518).effect = {{13, 3, 3, 2.5f}}; },
         "key \"518\", field \"effect\": row 0: code 13's cap is a whole count, 0 for none"},
        {"an enemy's blow at the statue aims at enemies",
         [](ConfigTables& t) { t.enemySkillConfig.at(8).effect[0][1] = 0; },
         "key \"8\", field \"effect\": row 0: kinds 0 and 1 hit the statue"},
        {"a bomb has nothing to cast",
         [](ConfigTables& t) { t.enemyConfig.at(901).skillSet.clear(); },
         "enemy 901 is a timed bomb and needs a skillSet"},
        {"a guide step loops", [](ConfigTables& t) { t.guideConfig.at(609).next = 600; },
         "config/guide.json: key \"600\", field \"next\": the chain from here loops"},
        {"a chain skips its progress step",
         [](ConfigTables& t) { t.guideConfig.at(501).next = -1; },
         "key \"500\", field \"next\": the chain from here must pass step 502"},
        {"a highlight has one coordinate", [](ConfigTables& t) { t.guideConfig.at(101).pos = {3}; },
         "key \"101\", field \"pos\": needs exactly 2 numbers, has 1"},
        {"an achievement leaves a gap", [](ConfigTables& t) { t.achieveConfig.erase(12); },
         "config/achieve.json: keys must run 0, 1, 2, ... without gaps"},
        {"an achievement counts with no counter",
         [](ConfigTables& t) {
             // Counter 8 is the first value past the range 0..7, so this tests the upper edge.
             t.achieveConfig.at(12).effect = {3, 8, 500};
         },
         "key \"12\", field \"effect\": kind 3 counts with counter 0..7"},
        {"a talent is missing", [](ConfigTables& t) { t.talentConfig.erase(11); },
         "config/talent.json: key \"11\": missing"},
        {"a kill mission asks too much",
         [](ConfigTables& t) { t.waveConfig.at(7).missionNum = 999; },
         "config/wave.json: key \"7\", field \"missionNum\": asks for more kills"},
        {"difficulty levels lack their bonus",
         [](ConfigTables& t) { t.constConfig.at(0).hardExpAddRatio.pop_back(); },
         "field \"hardExpAddRatio\": needs one ratio per difficulty level"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one broken rule from showing up in the next.
        ConfigTables broken = shipped;
        c.breakIt(broken);
        const std::string found = joined(game::checkTables(broken));
        // Searches instead of comparing the whole text, because one break can raise several
        // faults: a skill that is erased may also be named elsewhere.
        EXPECT_NE(found.find(c.expected), std::string::npos)
            << c.rule << ": wanted \"" << c.expected << "\"\ngot\n"
            << found;
    }
}

}  // namespace
