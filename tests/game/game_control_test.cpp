/*
 * Checks gameControl in three settings: alone on a bare scene, as part of the mainGame template,
 * and inside a headless app whose hub builds the battle. The first group sets fields directly and
 * steps the scene by hand to see resets, delayed callbacks and inspector output. The template test
 * reads the inspector's JSON to find unfilled references. The run plan tests pick a game mode,
 * call makeRunPlan and judge sizes, ranges and sorted contents, never a particular shuffled order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "game/battle/game_control.h"

namespace {

using game::gameControl;

// GoogleTest builds a new fixture for each test, so no state carries over. The member order
// matters: node refers into scene and gc into node, so each must be declared after the one it
// comes from.
class GameControlTest : public ::testing::Test {
protected:
    eng::Scene scene{3};
    eng::Node& node = scene.createNode("mainGame");
    gameControl& gc = node.addComponent<gameControl>();

    // Each step is 1/60 s before time scaling, so frames(60) is about one second.
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(1.0f / 60);
    }
};

TEST_F(GameControlTest, ResetDataClearsTheWavesModifiersButNotTheTimedBonuses) {
    // Pointers to members let one loop fill the fields and another check them. A modifier that
    // resetData must clear is covered only once it is listed here.
    float gameControl::*const cleared[] = {
        &gameControl::statueImmuneArmorTime,   &gameControl::statueDamageReduceRatio,
        &gameControl::enchantAttackAddRatio,   &gameControl::weatherWaveEndRecover,
        &gameControl::activeRatioAddRatio,     &gameControl::statueSkillCDReduceRatio,
        &gameControl::containEffectTimeRatio,  &gameControl::areaRatio,
        &gameControl::attackEnergyAddRatio,    &gameControl::attackDamageAddRatio,
        &gameControl::attackAreaAddRatio,      &gameControl::allDamageRatio,
        &gameControl::handDamageAddRatio,      &gameControl::allEnemyBloodAddRatio,
        &gameControl::allEnemyAttackAddRatio,  &gameControl::allEnemyMoveSpeedRatio,
        &gameControl::allEnemyAttackSpeedRatio, &gameControl::statueArmorDamageReduceRatio,
        &gameControl::coinGetRatio,            &gameControl::expGetRatio};
    int gameControl::*const clearedCounts[] = {&gameControl::statueEnergyArmorTimes, &gameControl::statueWaveEndRecover,
                                               &gameControl::handSkillEnergyRecoverRatio, &gameControl::shotNumAdd};
    // Non-zero values go in first, so a zero afterwards can only come from resetData.
    for (auto m : cleared) gc.*m = 0.7f;
    for (auto m : clearedCounts) gc.*m = 3;
    gc.elementDamageRatio = {0.1f, 0.2f, 0.3f};
    gc.attackDamageAddHandRatio = 0.5f;
    gc.allSkillCdSpeedHandAdd = 0.25f;
    gc.coinNum = 40;

    gc.resetData();
    for (auto m : cleared) EXPECT_EQ(gc.*m, 0);
    for (auto m : clearedCounts) EXPECT_EQ(gc.*m, 0);
    // The outer parentheses keep the commas of the array type and its braces from splitting the
    // macro's arguments.
    EXPECT_EQ(gc.elementDamageRatio, (std::array<float, 3>{0, 0, 0}));
    EXPECT_FLOAT_EQ(gc.attackDamageAddHandRatio, 0.5f);
    EXPECT_FLOAT_EQ(gc.allSkillCdSpeedHandAdd, 0.25f);
    EXPECT_EQ(gc.coinNum, 40);  // currencies are not modifiers
}

TEST_F(GameControlTest, DelayedCallbacksCountScaledTime) {
    struct Case {
        float timeScale;
        int framesUntilCalled;  // -1: not within 600 frames
    };
    // At scale 1, 0.5 s is 30 frames of 1/60 s. At 0.1 each frame adds only 1/600 s, so it takes
    // 300. At 0 the delay never runs down.
    const Case cases[] = {{1, 30}, {0.1f, 300}, {0, -1}};
    for (const auto& c : cases) {
        scene.clock().setTimeScale(c.timeScale);
        int calls = 0, at = -1;
        gc.setMainCoroutine(0.5f, [&] { ++calls; });
        // Counting from 1 and stopping at the first call makes `at` the frame that fired; it stays
        // -1 if none did.
        for (int f = 1; f <= 600 && calls == 0; ++f) {
            frames(1);
            if (calls) at = f;
        }
        EXPECT_EQ(at, c.framesUntilCalled) << "time scale " << c.timeScale;
        // A further second would expose a callback that repeats. The bound is at most one, not
        // exactly one, because the zero-scale case never fires.
        frames(60);
        EXPECT_LE(calls, 1);
        // At scale 0 the callback is still pending and refers to this iteration's `calls`, so it
        // must not outlive the loop body.
        gc.stopAllRoutines();
    }
}

TEST_F(GameControlTest, DelayedCallbacksEndWithTheBattle) {
    bool called = false;
    gc.setMainCoroutine(0.2f, [&] { called = true; });
    // No frame has run yet, so the whole delay of 0.2 s, or 12 frames, is still ahead. The
    // fixture's node and gc must not be used after this.
    scene.destroy(node);
    frames(60);
    EXPECT_FALSE(called);
}

TEST_F(GameControlTest, TheInspectorShowsTheFieldsByTheirNamesAndDefaults) {
    const eng::OrderedJson fields = eng::inspectNode(node)["components"][0]["fields"];
    EXPECT_EQ(fields.begin().key(), "groundParent");
    EXPECT_EQ(fields["useNow"], -1);
    EXPECT_EQ(fields["missionComplete"], true);
    EXPECT_EQ(fields["canCommonAttack"], true);
    EXPECT_EQ(fields["weatherAttrRatio"], (eng::OrderedJson{0.5, 0.5, 0.5}));
    EXPECT_EQ(fields["weatherNow"], (eng::OrderedJson{false, false, false}));
    EXPECT_TRUE(fields["handSkillPack"].empty());
}

}  // namespace

#include "build_config.h"
#include "engine/core/log.h"
#include "engine/engine.h"
#include "engine/scene/prefab.h"
#include "app/components.h"

namespace {

// The battle's template holds every interface node the controller names.
TEST(MainGameTemplate, BuildsCleanlyAndFillsEverySceneReference) {
    eng::Assets assets(build::assetsDir);
    eng::ComponentRegistry registry;
    app::registerAllComponents(registry);
    eng::PrefabLibrary library(assets, registry);
    std::vector<std::string> errors;
    // The sink is shared by the whole process, and this one writes into a local vector.
    auto previous = eng::log::setSink([&](eng::log::Level level, std::string_view line) {
        if (level == eng::log::Level::error) errors.emplace_back(line);
    });
    eng::PrefabRef main = library.load("prefab/mainGame");
    // Restored before the first ASSERT, which could return early and leave the logger pointing at
    // a dead vector.
    eng::log::setSink(previous);
    ASSERT_TRUE(main);
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(main->faults().empty()) << main->faults().front();
    EXPECT_TRUE(errors.empty()) << errors.front();

    eng::Scene scene;
    eng::Node& battle = main->instantiate(scene.root());
    EXPECT_NE(battle.child("bulletParent"), nullptr);
    EXPECT_NE(battle.child("enemyParent"), nullptr);
    const eng::OrderedJson fields = eng::inspectNode(battle)["components"][0]["fields"];
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const auto& v = it.value();
        if (v.is_null()) {
            // Filled at run time, not in the template.
            EXPECT_TRUE(it.key() == "groundParent" || it.key() == "yujingNode") << it.key() << " is not set";
        }
        // An empty array passes this check; the sizes below pin down three of the arrays.
        if (v.is_array() && !v.empty() && v[0].is_null()) ADD_FAILURE() << it.key() << " holds an empty reference";
    }
    EXPECT_EQ(fields["handSkillButtonNode"].size(), 5u);
    EXPECT_EQ(fields["weatherButton"].size(), 3u);
    EXPECT_EQ(fields["npc"].size(), 3u);
    eng::Node* tips = battle.find("battleCanvas/UIParent/newWaveTipsNode");
    ASSERT_NE(tips, nullptr);
    for (const char* path : {"commonBack/des", "mode/title", "mode/des", "mode/icon", "elite/title", "elite/des",
                             "elite/container", "boss/title", "boss/des", "boss/container"})
        EXPECT_NE(tips->find(path), nullptr) << path;
    for (const char* name : {"rain", "snow", "wind"}) {
        eng::Node* button = battle.find(std::string("battleCanvas/UIParent/weatherParent/") + name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_NE(button->child("progress"), nullptr);
        EXPECT_NE(button->child("icon"), nullptr);
    }
}

}  // namespace

#include "app/app.h"
#include "game/core/tools.h"
#include "support/temp_dir.h"

namespace {

// A new run's plan, through the real game scene and its hub.
class RunPlan : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the app shuts down before its data directory
    // object goes away.
    test::TempDir dir;
    std::unique_ptr<app::App> game;
    gameControl* gc = nullptr;

    void SetUp() override {
        app::Options o;
        o.headless = true;
        o.seed = 21;
        o.dataDir = (dir.path() / "data").string();
        game = std::make_unique<app::App>(o);
        ASSERT_TRUE(game->init());
        // The hub is reached through a static pointer, so it is read only after init() has
        // succeeded. A failed ASSERT in SetUp also skips the test body, which can then rely on gc.
        game::Tools* hub = game::Tools::tools;
        eng::Node* battle = hub->setAObject(hub->loadPrefab("mainGame"), *game->scene().find("startGame"), {0, 0});
        ASSERT_NE(battle, nullptr);
        gc = battle->getComponent<gameControl>();
        ASSERT_NE(gc, nullptr);
    }
};

TEST_F(RunPlan, StoryHasItsFixedSetsInShuffledOrder) {
    // The mode must be set before makeRunPlan, as the plan depends on it.
    gc->gameMode = 0;
    gc->makeRunPlan(*game::Tools::tools);
    // Sorting a copy compares contents without regard to the shuffle.
    std::vector<std::array<int, 2>> missions = gc->extraMission;
    std::sort(missions.begin(), missions.end());
    EXPECT_EQ(missions, (std::vector<std::array<int, 2>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    std::vector<int> challenges = gc->challenge;
    std::sort(challenges.begin(), challenges.end());
    EXPECT_EQ(challenges, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(gc->rushType.size(), 21u);
    EXPECT_EQ(gc->rushType.back(), 8);
    for (int w = 1; w <= 20; ++w) {
        // Wave w sits at index w - 1. Waves 5 and 10 allow 0 to 4, waves 4 and 9 allow 0 or 1, and
        // the others 0 to 7. The 21st entry is the fixed 8 checked above.
        const int limit = w % 5 == 0 ? 4 : (w % 5 == 4 ? 1 : 7);
        EXPECT_GE(gc->rushType[static_cast<std::size_t>(w - 1)], 0) << w;
        EXPECT_LE(gc->rushType[static_cast<std::size_t>(w - 1)], limit) << w;
    }
    std::vector<int> elites = gc->elite;
    std::sort(elites.begin(), elites.end());
    EXPECT_EQ(elites, (std::vector<int>{200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210}));
    std::vector<int> blessings = gc->enemyBlessPool;
    std::sort(blessings.begin(), blessings.end());
    EXPECT_EQ(blessings, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_GE(gc->wave5Boss, 300);
    EXPECT_LE(gc->wave5Boss, 302);
}

TEST_F(RunPlan, EndlessDrawsLongPlans) {
    gc->gameMode = 1;
    gc->makeRunPlan(*game::Tools::tools);
    EXPECT_EQ(gc->extraMission.size(), 100u);
    EXPECT_EQ(gc->challenge.size(), 100u);
    EXPECT_EQ(gc->rushType.size(), 500u);
    EXPECT_EQ(gc->elite.size(), 100u);
    // The 11 blessings of the story pool are followed by 100 entries of value 100. The size is
    // asserted first because begin() + 11 needs that many elements.
    ASSERT_EQ(gc->enemyBlessPool.size(), 111u);
    EXPECT_EQ(std::count(gc->enemyBlessPool.begin() + 11, gc->enemyBlessPool.end(), 100), 100);
    for (int e : gc->elite) EXPECT_TRUE(e >= 200 && e <= 210) << e;
    for (int c : gc->challenge) EXPECT_TRUE(c >= 0 && c <= 3) << c;
    // A set is ordered, so its last element is the highest pattern drawn.
    std::set<int> patterns(gc->rushType.begin(), gc->rushType.end());
    EXPECT_EQ(*patterns.rbegin(), 7);  // 500 waves reach every pattern of the ordinary waves
    EXPECT_EQ(patterns.count(8), 0u);
}

}  // namespace
