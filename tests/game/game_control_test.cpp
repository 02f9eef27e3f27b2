#include <gtest/gtest.h>

#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "game/battle/game_control.h"

namespace {

using game::gameControl;

class GameControlTest : public ::testing::Test {
protected:
    eng::Scene scene{3};
    eng::Node& node = scene.createNode("mainGame");
    gameControl& gc = node.addComponent<gameControl>();

    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(1.0f / 60);
    }
};

TEST_F(GameControlTest, ResetDataClearsTheWavesModifiersButNotTheTimedBonuses) {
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
    for (auto m : cleared) gc.*m = 0.7f;
    for (auto m : clearedCounts) gc.*m = 3;
    gc.elementDamageRatio = {0.1f, 0.2f, 0.3f};
    gc.attackDamageAddHandRatio = 0.5f;
    gc.allSkillCdSpeedHandAdd = 0.25f;
    gc.coinNum = 40;

    gc.resetData();
    for (auto m : cleared) EXPECT_EQ(gc.*m, 0);
    for (auto m : clearedCounts) EXPECT_EQ(gc.*m, 0);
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
    const Case cases[] = {{1, 30}, {0.1f, 300}, {0, -1}};
    for (const auto& c : cases) {
        scene.clock().setTimeScale(c.timeScale);
        int calls = 0, at = -1;
        gc.setMainCoroutine(0.5f, [&] { ++calls; });
        for (int f = 1; f <= 600 && calls == 0; ++f) {
            frames(1);
            if (calls) at = f;
        }
        EXPECT_EQ(at, c.framesUntilCalled) << "time scale " << c.timeScale;
        frames(60);
        EXPECT_LE(calls, 1);
        gc.stopAllRoutines();
    }
}

TEST_F(GameControlTest, DelayedCallbacksEndWithTheBattle) {
    bool called = false;
    gc.setMainCoroutine(0.2f, [&] { called = true; });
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
#include "game/battle/battle_types.h"
#include "game/core/core_types.h"

namespace {

// The battle's template holds every interface node the controller names.
TEST(MainGameTemplate, BuildsCleanlyAndFillsEverySceneReference) {
    eng::Assets assets(build::assetsDir);
    eng::ComponentRegistry registry;
    eng::registerEngineComponents(registry);
    game::addCoreTypes(registry);
    game::addBattleTypes(registry);
    eng::PrefabLibrary library(assets, registry);
    std::vector<std::string> errors;
    auto previous = eng::log::setSink([&](eng::log::Level level, std::string_view line) {
        if (level == eng::log::Level::error) errors.emplace_back(line);
    });
    eng::PrefabRef main = library.load("prefab/mainGame");
    eng::log::setSink(previous);
    ASSERT_TRUE(main);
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
    for (int i = 0; i < 3; ++i) {
        eng::Node* button = battle.find("battleCanvas/UIParent/weatherParent/weatherButton" + std::to_string(i));
        ASSERT_NE(button, nullptr);
        EXPECT_NE(button->child("progress"), nullptr);
        EXPECT_NE(button->child("icon"), nullptr);
    }
}

}  // namespace
