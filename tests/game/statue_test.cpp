#include <gtest/gtest.h>

#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

// Damage goes through the energy shield, then armour, then health.
TEST_F(BattleTest, StatueDamageThroughArmourAndShield) {
    struct Case {
        const char* what;
        int armour, shield;
        float immune;
        bool inBattle;
        int hit;
        int armourAfter, healthAfter, shieldAfter;
    };
    const Case cases[] = {
        {"armour breaks, the rest to health", 20, 0, 0, true, 30, 0, 490, 0},
        {"armour exactly emptied", 20, 0, 0, true, 20, 0, 500, 0},
        {"no armour", 0, 0, 0, true, 30, 0, 470, 0},
        {"the shield takes it whole", 20, 2, 0, true, 30, 20, 500, 1},
        {"invulnerable", 20, 0, 1, true, 30, 20, 500, 0},
        {"between waves", 20, 0, 0, false, 30, 20, 500, 0},
    };
    auto& battle = start(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        statue().bloodNow = statue().bloodMax = 500;
        statue().armorNow = c.armour;
        battle.statueEnergyArmorTimes = c.shield;
        battle.statueImmuneArmorTime = c.immune;
        battle.inBattle = c.inBattle;
        statue().changeBlood(0, c.hit, nullptr);
        EXPECT_EQ(statue().armorNow, c.armourAfter);
        EXPECT_EQ(statue().bloodNow, c.healthAfter);
        EXPECT_EQ(battle.statueEnergyArmorTimes, c.shieldAfter);
    }
}

// A guard mission fails only on the hit that breaks through the armour.
TEST_F(BattleTest, AGuardMissionFailsWhenTheArmourBreaks) {
    auto& battle = start(0);
    battle.waveNum = 2;
    battle.extraMission = {{1, 0}};
    battle.missionComplete = false;
    statue().armorNow = 20;
    statue().changeBlood(0, 20, nullptr);
    EXPECT_FALSE(battle.missionComplete);
    statue().changeBlood(0, 20, nullptr);  // armour already 0: health pays, the mission holds
    EXPECT_FALSE(battle.missionComplete);
    statue().armorNow = 5;
    statue().changeBlood(0, 20, nullptr);
    EXPECT_TRUE(battle.missionComplete);
}

TEST_F(BattleTest, StatueHealingPaymentAndMaximum) {
    start(0);
    statue().bloodNow = 100;
    EXPECT_FALSE(statue().changeBlood(5, 100, nullptr));  // not with exactly that much left
    EXPECT_EQ(statue().bloodNow, 100);
    statue().bloodNow = 101;
    EXPECT_TRUE(statue().changeBlood(5, 100, nullptr));
    EXPECT_EQ(statue().bloodNow, 1);
    statue().changeBlood(3, 50, nullptr);
    EXPECT_EQ(statue().bloodMax, 550);
    EXPECT_EQ(statue().bloodNow, 1);  // a higher maximum does not heal
    statue().changeBlood(1, 10000, nullptr);
    EXPECT_EQ(statue().bloodNow, 550);
}

TEST_F(BattleTest, TheStatueFallsOnlyOutsideTheTutorial) {
    sc->guideStep = 1;
    auto& tutorial = start(0);
    statue().armorNow = 0;
    statue().changeBlood(0, 10000, nullptr);
    EXPECT_EQ(statue().bloodNow, 1);
    EXPECT_TRUE(tutorial.inBattle);
    scene().destroy(tutorial.node());
    hub->changePause(-999);
    frames(1);

    sc->guideStep = 3;
    auto& battle = start(0);
    statue().armorNow = 0;
    statue().changeBlood(0, 10000, nullptr);
    EXPECT_EQ(statue().bloodNow, 0);
    EXPECT_FALSE(battle.inBattle);
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 0);  // the revival is offered, paused
}

// The tutorial's wave cannot be lost, so it may end with the statue at 1; the statue then
// begins the next wave whole. Any other run keeps what its wave left.
TEST_F(BattleTest, OnlyTheTutorialWaveEndsWithTheStatueWhole) {
    for (const auto& [guide, healthAfter] : {std::pair{1, 500}, std::pair{3, 1}}) {
        SCOPED_TRACE(guide == 1 ? "tutorial" : "story");
        sc->guideStep = guide;
        auto& battle = start(0);
        statue().armorNow = 0;
        statue().changeBlood(0, 499, nullptr);
        ASSERT_EQ(statue().bloodNow, 1);
        battle.endWave();
        // The wave's skill choice holds time; once it is skipped the healing's effect flies to
        // the bar.
        eng::Node* choice = battle.chooseSkillParent->child("chooseSkill");
        ASSERT_NE(choice, nullptr);
        choice->find("jump")->getComponent<eng::Button>()->onClick.invoke();
        frames(90);
        EXPECT_EQ(statue().bloodNow, healthAfter);
        EXPECT_EQ(battle.bloodNumText->text, std::to_string(healthAfter) + "/500");
        scene().destroy(battle.node());
        hub->changePause(-999);
        frames(1);
    }
}

TEST_F(BattleTest, CoinsAndRings) {
    auto& battle = start(0);
    battle.changeCoin(2, 100);
    EXPECT_FALSE(battle.changeCoin(0, 101));
    EXPECT_EQ(battle.coinNum, 100);
    EXPECT_TRUE(battle.changeCoin(0, 100));
    EXPECT_EQ(battle.coinNum, 0);

    struct Earn {
        float ratio, talentPerLevel;
        int gained;
    };
    for (const Earn e : {Earn{0.2f, 0.1f, 130}, Earn{0.25f, 0.1f, 135}}) {
        battle.coinNum = 0;
        battle.coinGetRatio = e.ratio;
        hub->talentConfig.at(4).dataPerLevel = e.talentPerLevel;
        battle.battleTalentLevel.at(4) = 1;
        battle.changeCoin(1, 100);
        EXPECT_EQ(battle.coinNum, e.gained);
    }
    battle.ringNum = 1;
    EXPECT_TRUE(battle.changeRing(0, 1));
    EXPECT_FALSE(battle.changeRing(0, 1));
    EXPECT_EQ(battle.ringNum, 0);
}

// A kill mission of ten is fulfilled by the player's tenth kill, counting down on the way.
TEST_F(BattleTest, KillMissionsCountDownToTheReward) {
    auto& battle = start(0);
    battle.waveNum = 2;
    battle.extraMission = {{0, 0}};
    battle.missionComplete = false;
    battle.shouldKillCount = 10;
    battle.selfKillNum = 0;
    battle.coinNum = 0;
    battle.coinGetRatio = 0;
    battle.addKillCount(false);  // the angel's kills never fulfil a mission
    EXPECT_EQ(battle.selfKillNum, 0);
    for (int k = 1; k <= 9; ++k) battle.addKillCount(true);
    EXPECT_FALSE(battle.missionComplete);
    EXPECT_EQ(battle.selfKillCountNode->getComponentInChildren<eng::Label>(true)->text, "1");
    battle.addKillCount(true);
    EXPECT_TRUE(battle.missionComplete);
    EXPECT_EQ(battle.coinNum, 100);

    battle.waveNum = 1;  // an ordinary wave counts nothing
    battle.addKillCount(true);
    EXPECT_EQ(battle.selfKillNum, 10);
}

}  // namespace
