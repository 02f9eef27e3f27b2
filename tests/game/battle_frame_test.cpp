#include <gtest/gtest.h>

#include <set>

#include "engine/render/sprite_renderer.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/powers/bullet_control.h"
#include "game/units/enemy_obj.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

class BattleFrame : public BattleTest {
protected:
    // A story battle in wave 1 with nothing left to spawn, so only the timers under test move.
    game::gameControl& quietBattle() {
        auto& battle = start(0);
        battle.shuaNumCount = 0;
        battle.rewardEnemyNum = 0;
        frames(7);  // past the wave's fresh charges, 0.1 s after its start
        return battle;
    }
    int enemiesAlive() const {
        int n = 0;
        for (const auto& e : gc->enemyNow)
            if (e && !e->isDead()) ++n;
        return n;
    }
};

// Every timer counts scaled time: the pause counter at 1 stops them, at 0.9 they run at a tenth.
TEST_F(BattleFrame, TimersFollowThePauseCounter) {
    struct Case {
        float pause;
        float scale;
    };
    for (const Case c : {Case{0, 1}, Case{0.9f, 0.1f}, Case{1, 0}, Case{2, 0}}) {
        SCOPED_TRACE(c.pause);
        auto& battle = quietBattle();
        battle.handSkillPack = {{1001, 0}};
        battle.handSkillEnergyNow = {0};
        battle.statueImmuneArmorTime = 5;
        battle.rewardEnemyNum = 1;
        battle.rewardEnemyTimeCount = 30;
        battle.changeAttackEnergy(2, 0);
        hub->changePause(c.pause);
        frames(60);  // one second of real time
        EXPECT_NEAR(battle.statueImmuneArmorTime, 5 - c.scale, 1e-3);
        EXPECT_NEAR(battle.rewardEnemyTimeCount, 30 - c.scale, 1e-3);
        EXPECT_NEAR(battle.attackEnergyNow, 400 * c.scale, 0.5f);
        EXPECT_NEAR(battle.handSkillEnergyNow[0], 1000.0f / 30 * c.scale, 0.05f);
        hub->changePause(-999);
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(BattleFrame, NothingAdvancesBetweenWaves) {
    auto& battle = quietBattle();
    battle.inBattle = false;
    battle.statueImmuneArmorTime = 1;
    battle.changeAttackEnergy(2, 0);
    battle.challengeTimeCount = 3;
    frames(120);
    EXPECT_FLOAT_EQ(battle.statueImmuneArmorTime, 1);
    EXPECT_FLOAT_EQ(battle.attackEnergyNow, 0);
    EXPECT_FLOAT_EQ(battle.challengeTimeCount, 3);
}

TEST_F(BattleFrame, AttackEnergyRefillsToItsCap) {
    auto& battle = quietBattle();
    battle.changeAttackEnergy(2, 150);
    battle.useCommonAttack({0, 0});
    EXPECT_FLOAT_EQ(battle.attackEnergyNow, 50);
    battle.useCommonAttack({0, 0});  // not enough: nothing is spent
    EXPECT_FLOAT_EQ(battle.attackEnergyNow, 50);
    frames(600);
    EXPECT_FLOAT_EQ(battle.attackEnergyNow, game::gameControl::attackEnergyMax);
    battle.changeAttackEnergy(2, 5000);  // only the refill is capped
    EXPECT_FLOAT_EQ(battle.attackEnergyNow, 5000);
}

TEST_F(BattleFrame, TheStatueTurnsWhiteWhenItsInvulnerabilityEnds) {
    auto& battle = quietBattle();
    battle.getABuff(0, 0.5f, 0);
    auto* sprite = statue().node().getComponentInChildren<eng::SpriteRenderer>(true);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->color, (eng::Color{1, 1, 0, 1}));
    frames(29);
    EXPECT_EQ(sprite->color, (eng::Color{1, 1, 0, 1}));
    frames(1);
    EXPECT_FLOAT_EQ(battle.statueImmuneArmorTime, 0);
    EXPECT_EQ(sprite->color, (eng::Color{1, 1, 1, 1}));
}

// A kill mission whose time runs out fails; on story wave 21 the end of the time kills everything.
TEST_F(BattleFrame, TheMissionTimerEndsByTheWave) {
    auto& battle = quietBattle();
    battle.waveNum = 7;  // a mission wave
    battle.extraMission = {{0, 0}, {0, 0}};
    battle.missionComplete = false;
    battle.shouldKillCount = 10;
    battle.challengeTime = battle.challengeTimeCount = 0.5f;
    battle.timeCountNode->setActive(true);
    frames(30);
    EXPECT_TRUE(battle.missionComplete);
    EXPECT_EQ(battle.shouldKillCount, 0);
    EXPECT_FALSE(battle.timeCountNode->activeSelf());

    battle.waveNum = 21;
    for (int i = 0; i < 5; ++i) battle.setAEnemy(0, {static_cast<float>(i) - 2, 0, 0});
    battle.challengeTime = battle.challengeTimeCount = 0.5f;
    frames(30);
    EXPECT_EQ(enemiesAlive(), 0);
    EXPECT_EQ(battle.selfKillNum, 0);  // wave 21 counts no kills
}

// The angel's strikes on a challenge wave, by the block's challenge kind.
TEST_F(BattleFrame, TheAngelStrikesByItsKind) {
    struct Case {
        int kind;
        int enemies;
        int aliveAfter;
    };
    for (const Case c : {Case{1, 0, 0}, Case{1, 3, 2}, Case{3, 4, 0}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " with " << c.enemies << " enemies");
        auto& battle = quietBattle();
        battle.waveNum = 4;
        battle.challenge = {c.kind};
        for (int i = 0; i < c.enemies; ++i) battle.setAEnemy(0, {static_cast<float>(i), 0, 0});
        frames(1);
        const std::size_t effectsBefore = battle.node().child("bulletParent")->childCount();
        battle.npcKillSkillCD = 1;
        battle.npcKillSkillCount = 0.5f;
        frames(30);
        EXPECT_EQ(enemiesAlive(), c.aliveAfter);
        EXPECT_EQ(battle.npcKillNum, c.enemies - c.aliveAfter);  // the angel's kills, not the player's
        EXPECT_EQ(battle.selfKillNum, 0);
        EXPECT_FLOAT_EQ(battle.npcKillSkillCount, 1);
        if (c.kind == 1 && c.enemies == 0) {
            EXPECT_EQ(battle.node().child("bulletParent")->childCount(), effectsBefore);
        }
        scene().destroy(battle.node());
        frames(1);
    }
}

// Kind 0 throws a ball of light from the statue at the nearest enemy; it flies on and kills
// every enemy it touches. With the field empty it still flies, aimed at the statue itself.
TEST_F(BattleFrame, TheAngelsBallOfLightKillsWhatItTouches) {
    auto& battle = quietBattle();
    battle.waveNum = 4;
    battle.challenge = {0};
    const eng::Vec2 statueAt = statue().node().position().xy();
    std::vector<game::enemyObj*> inLine, aside;
    for (float x : {3.0f, 7.0f, 11.0f}) {
        battle.setAEnemy(0, {statueAt.x + x, statueAt.y, 0});
        inLine.push_back(battle.enemyNow.back().get());
    }
    battle.setAEnemy(0, {statueAt.x + 4, statueAt.y + 6, 0});
    aside.push_back(battle.enemyNow.back().get());
    for (auto& e : battle.enemyNow) e->moveSpeed = 0;
    battle.npcKillSkillCD = 10;
    battle.npcKillSkillCount = 0.01f;
    frames(1);
    eng::Node* bullets = battle.node().child("bulletParent");
    ASSERT_GT(bullets->childCount(), 0u);
    auto* ball = bullets->child(bullets->childCount() - 1)->getComponent<game::bulletControl>();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->node().tag(), "selfBullet");
    EXPECT_EQ(ball->type, 1);
    EXPECT_FLOAT_EQ(ball->moveSpeed, 10);
    EXPECT_FLOAT_EQ(ball->lifeTime, 4);
    EXPECT_EQ(ball->target.get(), &inLine[0]->node());
    frames(90);
    for (auto* e : inLine) EXPECT_TRUE(e->isDead());
    EXPECT_FALSE(aside[0]->isDead());
    EXPECT_EQ(battle.npcKillNum, 3);
    EXPECT_EQ(battle.selfKillNum, 0);
    const eng::Handle<eng::Node> first = ball->node().handle();
    frames(160);
    EXPECT_FALSE(first);  // four seconds of flight

    aside[0]->goDie(false, true);
    battle.npcKillSkillCount = 0.01f;
    frames(1);
    ball = bullets->child(bullets->childCount() - 1)->getComponent<game::bulletControl>();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->target.get(), &statue().node());
    EXPECT_EQ(ball->targetPos, statueAt);
}

// Reward enemies come every 30 s: never 801, and 802 (who teaches) only while a skill can grow.
TEST_F(BattleFrame, RewardEnemiesSkipThosewhoHaveNothingToOffer) {
    auto& battle = quietBattle();
    battle.handSkillPack = {{1001, 2}};
    battle.statueSkillPack = {{3001, 2}};
    std::set<int> seen;
    for (int i = 0; i < 150; ++i) {
        battle.rewardEnemyNum = 1;
        battle.rewardEnemyTimeCount = 0.001f;
        frames(1);
        ASSERT_FALSE(battle.enemyNow.empty());
        seen.insert(battle.enemyNow.back()->id);
        EXPECT_FLOAT_EQ(battle.rewardEnemyTimeCount, 30);
    }
    EXPECT_EQ(seen, (std::set<int>{800, 803, 804, 805, 806}));
    battle.handSkillPack = {{1001, 1}};
    for (int i = 0; i < 150 && !seen.count(802); ++i) {
        battle.rewardEnemyNum = 1;
        battle.rewardEnemyTimeCount = 0.001f;
        frames(1);
        seen.insert(battle.enemyNow.back()->id);
    }
    EXPECT_TRUE(seen.count(802));
    EXPECT_FALSE(seen.count(801));
}

// The race of a challenge wave is judged when its time is over.
TEST_F(BattleFrame, TheRaceEndsWithTheAngelsVerdict) {
    struct Case {
        int self, angel;
        const char* talk;
    };
    for (const Case c : {Case{3, 3, "angelDrawTalk"}, Case{5, 2, "angelWinTalk"}, Case{1, 4, "angelLoseTalk"}}) {
        SCOPED_TRACE(c.talk);
        auto& battle = quietBattle();
        battle.waveNum = 4;
        battle.challenge = {2};
        battle.canHandSkill = false;
        battle.handSkillButtonParent->setActive(false);
        battle.selfKillNum = c.self;
        battle.npcKillNum = c.angel;
        battle.npcKillSkillCD = 2;
        battle.challengeTime = battle.challengeTimeCount = 0.25f;
        frames(16);
        EXPECT_FLOAT_EQ(scene().clock().timeScale(), 0);  // paused while the angel speaks
        eng::Node* talk = sc->talkNode.get();
        ASSERT_TRUE(talk->activeSelf());
        EXPECT_EQ(talk->child("des")->getComponent<eng::Label>()->text, hub->getLocalString(c.talk));
        EXPECT_FLOAT_EQ(battle.npcKillSkillCD, 0);
        EXPECT_TRUE(battle.canHandSkill);
        EXPECT_TRUE(battle.handSkillButtonParent->activeSelf());
        talk->child("next")->getComponent<eng::Button>()->onClick.invoke();
        EXPECT_FALSE(talk->activeSelf());
        // A reward of the race is a skill choice; skipping it lets the game run again.
        if (eng::Node* choice = battle.chooseSkillParent->child("chooseSkill"))
            choice->child("jump")->getComponent<eng::Button>()->onClick.invoke();
        EXPECT_FLOAT_EQ(scene().clock().timeScale(), 1);
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(BattleFrame, DelayedActionsOfEnemiesRunOnTheBattleInScaledTime) {
    auto& battle = quietBattle();
    int calls = 0;
    battle.setMainCoroutine(0.5f, [&] { ++calls; });
    hub->changePause(0.9f);
    frames(299);
    EXPECT_EQ(calls, 0);
    frames(1);
    EXPECT_EQ(calls, 1);
}

}  // namespace
