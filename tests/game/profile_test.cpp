/*
 * Checks how a saved profile is created, migrated, repaired and spent. The usual pattern is to
 * write keys straight into the store, call launch() to load the profile again over the same live
 * objects, and read the result from the start control, the hub or the store. The store is not
 * cleared between launches of one test, so a case has to write the keys it depends on. The test of
 * a later start instead replaces the whole application over the same data directory, so its values
 * pass through the file. Version text is tested at the end without a game.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <variant>

#include "engine/store/store.h"
#include "game/persistence/profile_store.h"
#include "build_config.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

// The profile through the real save and the real tables. The fixture's start-up already made
// a new profile at the build's version; these start it again as a later launch would.
class Profile : public BattleTest {
protected:
    // Asked of `game` on each call, because one test replaces the application and a kept reference
    // would dangle.
    eng::Store& store() { return game->store(); }
    // Runs only the profile's part of a start, on the existing store and control: what a test
    // saved just before is what it finds, and `version` plays the running build.
    void launch(float version) { game::startProfile(*sc, *hub, store(), version, scene().random()); }
};

// Nothing is launched here: the keys read are those the fixture's own start-up wrote.
TEST_F(Profile, TheFirstStartWritesEveryKeyWithItsFirstValue) {
    const float version = game::versionNumber(build::version);
    // Text that is not one decimal number reads as 0, so this also shows that the build's version
    // could be read.
    ASSERT_GT(version, 0.4f);
    EXPECT_EQ(store().load<std::int32_t>("saveState"), 0);
    EXPECT_FALSE(store().load<bool>("haveSaveData"));
    EXPECT_EQ(store().load<std::int32_t>("guideStep"), 0);
    EXPECT_EQ(store().load<std::int32_t>("hardCompleteNow"), -1);
    EXPECT_FLOAT_EQ(store().load<float>("bgmVolume"), 1);
    EXPECT_FALSE(store().load<bool>("showRocker"));
    EXPECT_TRUE(store().load<eng::StringList>("codeDoneList").values.empty());
    // Levels are kept one per table row, so the length follows the table and not a fixed number.
    EXPECT_EQ(store().load<eng::IntList>("talentLevel").values.size(), hub->talentConfig.size());
    EXPECT_EQ(store().load<eng::IntList>("scullLevel").values.size(), hub->curseConfig.size());
    EXPECT_TRUE(store().load<eng::IntArrayList>("startSkillPack").values.empty());
    EXPECT_FLOAT_EQ(store().load<float>("versionSave"), version);
    EXPECT_EQ(store().load<eng::IntMap>("achieveState").values.size(), hub->achieveConfig.size());
    EXPECT_EQ(store().load<eng::IntArray>("numCount").values, (std::vector<std::int32_t>(8, 0)));
    EXPECT_EQ(store().load<std::string>("language"), "sch");
    const std::string id = store().load<std::string>("playerId");
    // On a shorter id, size() - 4 would wrap round and substr would throw, so the length is
    // asserted first.
    ASSERT_GE(id.size(), 4u);
    const int tail = std::stoi(id.substr(id.size() - 4));
    EXPECT_GE(tail, 1000);
    EXPECT_LE(tail, 9998);
}

// What a later launch keeps and what it resets, by the running version against the saved one.
TEST_F(Profile, LaterStartsMigrateByVersion) {
    struct Case {
        const char* what;
        float saved, running;
        bool achievementsReset;
        bool languageReset;
        float versionAfter;
    };
    // An older build still writes its own lower number: 1.3 saved and 1.0 running leaves 1.0 and
    // resets nothing. Starting 1.3 again after that counts as an update, as in the second case.
    const Case cases[] = {
        {"same version", 1.0f, 1.0f, false, false, 1.0f},
        {"an update", 1.0f, 1.3f, true, true, 1.3f},
        {"an older build", 1.3f, 1.0f, false, false, 1.0f},
        {"an update below 0.4 keeps the language", 0.2f, 0.3f, true, false, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store().save("versionSave", c.saved);
        // State 2 for id 0 and a first counter of 5 are both non-zero, so a zero after the launch
        // can only come from a reset.
        store().save("achieveState", eng::IntMap{{{0, 2}, {1, 1}}});
        store().save("numCount", eng::IntArray{{5, 0, 0, 0, 0, 0, 0, 3}});
        store().save("language", std::string_view("en"));
        store().save("stoneNum", std::int32_t{12});
        launch(c.running);
        // A reset may leave the map empty or hold id 0 at state 0. The empty check comes first
        // because at(0) throws on a missing id.
        EXPECT_EQ(sc->achieveState.empty() || sc->achieveState.at(0) == 0, c.achievementsReset);
        EXPECT_EQ(sc->numCount.front() == 0, c.achievementsReset);
        EXPECT_EQ(store().load<std::string>("language") == "sch", c.languageReset);
        if (!c.languageReset) {
            EXPECT_EQ(hub->language, "en");
        }
        EXPECT_FLOAT_EQ(store().load<float>("versionSave"), c.versionAfter);
        EXPECT_EQ(sc->stoneNum, 12);  // currencies are never reset
        // The hub is shared by the cases and would still hold "en" after one that kept the
        // language.
        hub->language = "sch";
    }
}

TEST_F(Profile, WithoutItsMarkerTheProfileStartsOver) {
    store().save("guideStep", std::int32_t{3});
    store().save("stoneNum", std::int32_t{40});
    const std::string oldId = store().load<std::string>("playerId");
    // A launch with the marker still present comes first as a control: step 3 survives it, so the
    // loss further down is due to the missing key alone.
    launch(1.0f);
    EXPECT_EQ(sc->guideStep, 3);
    store().remove("saveState");
    launch(1.0f);
    EXPECT_EQ(sc->guideStep, 0);  // the introductory battle again
    EXPECT_EQ(store().load<std::int32_t>("stoneNum"), 0);
}

TEST_F(Profile, ListsFromSmallerTablesGrowWithLevelZero) {
    // Saved levels stay at their positions and the missing ones are added behind them as 0. The
    // check of back() relies on a table of more than two talents; with two it would read the saved
    // 1.
    store().save("talentLevel", eng::IntList{{2, 1}});
    launch(1.0f);
    ASSERT_EQ(sc->talentLevel.size(), hub->talentConfig.size());
    EXPECT_EQ(sc->talentLevel[0], 2);
    EXPECT_EQ(sc->talentLevel.back(), 0);
}

TEST_F(Profile, ExperienceIsSpentOnlyWhenThereIsEnough) {
    // The first argument 0 spends and 1 gains. A price of 50 against 40 is refused and takes
    // nothing, while exactly 40 is accepted and the new total is stored at once.
    sc->expNum = 40;
    EXPECT_FALSE(sc->changeExpNum(0, 50, false));
    EXPECT_EQ(sc->expNum, 40);
    EXPECT_TRUE(sc->changeExpNum(0, 40, false));
    EXPECT_EQ(store().load<std::int32_t>("expNum"), 0);
    // Difficulty n uses entry n - 1, and difficulty 0 has no bonus. So 100 gained at difficulty 2
    // becomes 100 * 1.25 = 125, and stays 100 when the ratio is not asked for.
    hub->constConfig.at(0).hardExpAddRatio = {0.1f, 0.25f};
    struct Case {
        int hard;
        bool useRatio;
        int gained;
    };
    for (const Case c : {Case{2, true, 125}, Case{0, true, 100}, Case{2, false, 100}}) {
        sc->expNum = 0;
        sc->hardSetNow = c.hard;
        sc->changeExpNum(1, 100, c.useRatio);
        EXPECT_EQ(sc->expNum, c.gained) << c.hard << " " << c.useRatio;
    }
}

// What the profile holds once loaded, as the home screen and a new run use it.
std::string describeProfile(const game::startControl& sc) {
    // The profile is turned into text so that two loads compare in one check and a failure shows
    // the field that differs.
    std::ostringstream out;
    auto list = [&out](const char* name, const auto& values) {
        out << name << " {";
        for (const auto& v : values) out << " " << v;
        out << " }\n";
    };
    out << "guideStep " << sc.guideStep << "\nhardCompleteNow " << sc.hardCompleteNow << "\nhardSetNow "
        << sc.hardSetNow << "\nendlessHigh " << sc.endlessHigh << "\nbgmVolume " << sc.bgmVolume << "\nsfxVolume "
        << sc.sfxVolume << "\nadsStoneTimes " << sc.adsStoneTimes << "\nscullNum " << sc.scullNum << "\nstoneNum "
        << sc.stoneNum << "\nexpNum " << sc.expNum << "\n";
    list("talentLevel", sc.talentLevel);
    list("scullLevel", sc.scullLevel);
    list("numCount", sc.numCount);
    out << "startSkillPack {";
    for (const auto& card : sc.startSkillPack) {
        // Brackets round each card keep apart lists that hold the same numbers split differently.
        out << " [";
        for (int v : card) out << " " << v;
        out << " ]";
    }
    out << " }\nachieveState {";
    for (const auto& [id, state] : sc.achieveState) out << " " << id << ":" << state;
    out << " }\n";
    return out.str();
}

// A profile whose values were changed on disk loads as the nearest profile the tables allow.
TEST_F(Profile, EditedValuesAreKeptToWhatTheTablesAllow) {
    using Values = std::vector<std::pair<std::string, eng::StoreValue>>;
    std::vector<std::int32_t> mostCurses, mostTalents;
    int allSkulls = 0;
    for (const auto& [id, curse] : hub->curseConfig) {
        // Saved levels go by position, without ids, so these lists must be filled in the table's
        // own order.
        mostCurses.push_back(curse.maxLevel);
        // The cap for skulls is the sum of the highest curse levels: maxima of 3 and 5 would allow
        // 8.
        allSkulls += curse.maxLevel;
    }
    // A talent has one cost per level, so three costs make 3 its highest level.
    for (const auto& [id, talent] : hub->talentConfig) mostTalents.push_back(static_cast<int>(talent.cost.size()));
    // The highest difficulty is the size itself, not the size less one, since 0 is a difficulty
    // without a step of its own.
    const int difficulties = static_cast<int>(hub->constConfig.at(0).hardScullStep.size());
    const int skill = hub->selfSkillConfig.begin()->first;
    const int achievement = hub->achieveConfig.begin()->first;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* what;
        Values edited;
        Values meant;
    };
    // Numbers out of range move to the nearest bound, as -3 does to 0. A volume that is not a
    // number has no nearest bound and takes the first-start value of 1. Entries with an unknown id
    // or the wrong length are dropped whole: of the three cards only the first stays, its -4
    // raised to 0 and its last number cut to 1'000'000'000.
    const Case cases[] = {
        {"curse levels of 99999 and skulls to match",
         {{"scullLevel", eng::IntList{std::vector<std::int32_t>(mostCurses.size(), 99999)}}, {"scullNum", most}},
         {{"scullLevel", eng::IntList{mostCurses}}, {"scullNum", allSkulls}}},
        {"negative and too many talent levels",
         {{"talentLevel", eng::IntList{std::vector<std::int32_t>(mostTalents.size() + 3, least)}}},
         {{"talentLevel", eng::IntList{std::vector<std::int32_t>(mostTalents.size(), 0)}}}},
        {"talent levels past the last", {{"talentLevel", eng::IntList{std::vector<std::int32_t>(mostTalents.size(), most)}}},
         {{"talentLevel", eng::IntList{mostTalents}}}},
        {"volumes not a number", {{"bgmVolume", nan}, {"sfxVolume", nan}}, {{"bgmVolume", 1.0f}, {"sfxVolume", 1.0f}}},
        {"volumes out of range", {{"bgmVolume", -3.0f}, {"sfxVolume", 1e30f}}, {{"bgmVolume", 0.0f}, {"sfxVolume", 1.0f}}},
        {"a tutorial step past the last", {{"guideStep", 99}}, {{"guideStep", 3}}},
        {"difficulties past the hardest", {{"hardSetNow", most}, {"hardCompleteNow", least}},
         {{"hardSetNow", difficulties}, {"hardCompleteNow", -1}}},
        {"currencies past any run", {{"stoneNum", most}, {"expNum", least}, {"endlessHigh", most}, {"adsStoneTimes", least}},
         {{"stoneNum", 1'000'000'000}, {"expNum", 0}, {"endlessHigh", 1'000'000'000}, {"adsStoneTimes", 0}}},
        {"start cards of unknown skills or the wrong form",
         {{"startSkillPack", eng::IntArrayList{{{skill, 1, -4, most}, {424242, 1, 0, 0}, {skill, 1}}}}},
         {{"startSkillPack", eng::IntArrayList{{{skill, 1, 0, 1'000'000'000}}}}}},
        {"achievements unknown or of another state",
         {{"achieveState", eng::IntMap{{{achievement, 99}, {424242, 1}}}}},
         {{"achieveState", eng::IntMap{{{achievement, 2}}}}}},
        {"a counter list of the wrong length", {{"numCount", eng::IntArray{{least, 3}}}},
         {{"numCount", eng::IntArray{{0, 3, 0, 0, 0, 0, 0, 0}}}}},
    };
    // Launching at the version already saved keeps migration out of the way; an update would reset
    // the achievements and counters under test.
    const float version = game::versionNumber(build::version);
    auto load = [&](const Values& values) {
        // The visit hands save() the value in its real type, not the variant.
        for (const auto& [key, value] : values) std::visit([&](const auto& v) { store().save(key, v); }, value);
        launch(version);
        return describeProfile(*sc);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides of a case must name the same keys: the store keeps what the other load wrote,
        // and C++ does not fix which of the two arguments is evaluated first.
        EXPECT_EQ(load(c.edited), load(c.meant));
    }
}

// Through the file and a later start of the game: curse levels of 99999 and volumes that are not
// numbers give a run of the hardest curses at full volume, not thousands of enemies.
TEST_F(Profile, ALaterStartPlaysAnEditedSaveWithinTheTables) {
    std::vector<std::int32_t> mostCurses;
    for (const auto& [id, curse] : hub->curseConfig) mostCurses.push_back(curse.maxLevel);
    // Wave 1 begins at once; its number of enemies grows with the seventh curse.
    auto enemiesOfTheFirstWave = [this] {
        auto& battle = start(0);
        // Copied before the battle is destroyed, since `battle` refers into it. The frame after
        // that lets the destruction take effect before another start.
        const int count = battle.shuaCount;
        scene().destroy(battle.node());
        frames(1);
        return count;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    store().save("guideStep", std::int32_t{3});  // past the tutorial, in the file too
    store().save("scullLevel", eng::IntList{mostCurses});
    launch(game::versionNumber(build::version));
    const int hardest = enemiesOfTheFirstWave();

    // No launch follows these writes, so the new application is the first to load them.
    store().save("scullLevel", eng::IntList{std::vector<std::int32_t>(mostCurses.size(), 99999)});
    store().save("bgmVolume", nan);
    store().save("sfxVolume", nan);
    const std::string dataDir = game->store().mainFile().parent_path().string();
    // The old application goes before the new one is built. Assigning over it would construct the
    // second while the first still had the same data directory open.
    game.reset();
    app::Options o;
    o.headless = true;
    o.seed = 7;
    o.dataDir = dataDir;
    game = std::make_unique<app::App>(o);
    ASSERT_TRUE(game->init());
    // Both pointers still refer to objects of the destroyed application and must be renewed before
    // anything uses them.
    hub = game::Tools::tools;
    sc = scene().find("startGame")->getComponent<game::startControl>();
    sc->startUp(false);
    // The repair happens in the loaded profile and leaves the stored value as it was, so the
    // corrected volumes below come from loading.
    ASSERT_TRUE(std::isnan(store().load<float>("bgmVolume"))) << "the file kept what was written";
    EXPECT_EQ(sc->scullLevel, std::vector<int>(mostCurses.begin(), mostCurses.end()));
    EXPECT_FLOAT_EQ(sc->bgmVolume, 1);
    EXPECT_FLOAT_EQ(sc->effectsVolume(), 1);
    // Level 99999 has to give the same count as the highest allowed level, which was measured
    // before the restart.
    EXPECT_EQ(enemiesOfTheFirstWave(), hardest);
}

}  // namespace

namespace {

TEST(VersionNumber, OneDecimalNumberOrNothing) {
    struct Case {
        const char* text;
        float value;
    };
    // Text left over after the number spoils the whole: "1.2.3" gives 0, not 1.2. The decimal part
    // may be absent, as in "2".
    for (const Case c : {Case{"1.0", 1}, Case{"1.3", 1.3f}, Case{"2", 2}, Case{"1.2.3", 0}, Case{"", 0}, Case{"v1", 0}})
        EXPECT_FLOAT_EQ(game::versionNumber(c.text), c.value) << c.text;
}

}  // namespace
