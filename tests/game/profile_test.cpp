#include <gtest/gtest.h>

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
    eng::Store& store() { return game->store(); }
    void launch(float version) { game::startProfile(*sc, *hub, store(), version, scene().random()); }
};

TEST_F(Profile, TheFirstStartWritesEveryKeyWithItsFirstValue) {
    const float version = game::versionNumber(build::version);
    ASSERT_GT(version, 0.4f);
    EXPECT_EQ(store().load<std::int32_t>("saveState"), 0);
    EXPECT_FALSE(store().load<bool>("haveSaveData"));
    EXPECT_EQ(store().load<std::int32_t>("guideStep"), 0);
    EXPECT_EQ(store().load<std::int32_t>("hardCompleteNow"), -1);
    EXPECT_FLOAT_EQ(store().load<float>("bgmVolume"), 1);
    EXPECT_FALSE(store().load<bool>("showRocker"));
    EXPECT_TRUE(store().load<eng::StringList>("codeDoneList").values.empty());
    EXPECT_EQ(store().load<eng::IntList>("talentLevel").values.size(), hub->talentConfig.size());
    EXPECT_EQ(store().load<eng::IntList>("scullLevel").values.size(), hub->curseConfig.size());
    EXPECT_TRUE(store().load<eng::IntArrayList>("startSkillPack").values.empty());
    EXPECT_FLOAT_EQ(store().load<float>("versionSave"), version);
    EXPECT_EQ(store().load<eng::IntMap>("achieveState").values.size(), hub->achieveConfig.size());
    EXPECT_EQ(store().load<eng::IntArray>("numCount").values, (std::vector<std::int32_t>(8, 0)));
    EXPECT_EQ(store().load<std::string>("language"), "sch");
    const std::string id = store().load<std::string>("playerId");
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
    const Case cases[] = {
        {"same version", 1.0f, 1.0f, false, false, 1.0f},
        {"an update", 1.0f, 1.3f, true, true, 1.3f},
        {"an older build", 1.3f, 1.0f, false, false, 1.0f},
        {"an update below 0.4 keeps the language", 0.2f, 0.3f, true, false, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store().save("versionSave", c.saved);
        store().save("achieveState", eng::IntMap{{{0, 2}, {1, 1}}});
        store().save("numCount", eng::IntArray{{5, 0, 0, 0, 0, 0, 0, 3}});
        store().save("language", std::string_view("en"));
        store().save("stoneNum", std::int32_t{12});
        launch(c.running);
        EXPECT_EQ(sc->achieveState.empty() || sc->achieveState.at(0) == 0, c.achievementsReset);
        EXPECT_EQ(sc->numCount.front() == 0, c.achievementsReset);
        EXPECT_EQ(store().load<std::string>("language") == "sch", c.languageReset);
        if (!c.languageReset) {
            EXPECT_EQ(hub->language, "en");
        }
        EXPECT_FLOAT_EQ(store().load<float>("versionSave"), c.versionAfter);
        EXPECT_EQ(sc->stoneNum, 12);  // currencies are never reset
        hub->language = "sch";
    }
}

TEST_F(Profile, WithoutItsMarkerTheProfileStartsOver) {
    store().save("guideStep", std::int32_t{3});
    store().save("stoneNum", std::int32_t{40});
    const std::string oldId = store().load<std::string>("playerId");
    launch(1.0f);
    EXPECT_EQ(sc->guideStep, 3);
    store().remove("saveState");
    launch(1.0f);
    EXPECT_EQ(sc->guideStep, 0);  // the introductory battle again
    EXPECT_EQ(store().load<std::int32_t>("stoneNum"), 0);
}

TEST_F(Profile, ListsFromSmallerTablesGrowWithLevelZero) {
    store().save("talentLevel", eng::IntList{{2, 1}});
    launch(1.0f);
    ASSERT_EQ(sc->talentLevel.size(), hub->talentConfig.size());
    EXPECT_EQ(sc->talentLevel[0], 2);
    EXPECT_EQ(sc->talentLevel.back(), 0);
}

TEST_F(Profile, ExperienceIsSpentOnlyWhenThereIsEnough) {
    sc->expNum = 40;
    EXPECT_FALSE(sc->changeExpNum(0, 50, false));
    EXPECT_EQ(sc->expNum, 40);
    EXPECT_TRUE(sc->changeExpNum(0, 40, false));
    EXPECT_EQ(store().load<std::int32_t>("expNum"), 0);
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

}  // namespace

namespace {

TEST(VersionNumber, OneDecimalNumberOrNothing) {
    struct Case {
        const char* text;
        float value;
    };
    for (const Case c : {Case{"1.0", 1}, Case{"1.3", 1.3f}, Case{"2", 2}, Case{"1.2.3", 0}, Case{"", 0}, Case{"v1", 0}})
        EXPECT_FLOAT_EQ(game::versionNumber(c.text), c.value) << c.text;
}

}  // namespace
