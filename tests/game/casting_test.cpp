// Player skill casting and its effect rows, through the real battle: fixture skills are
// written into the real skill table, and what a cast did is read off the scene (the visuals it
// placed under "bulletParent", the statue, the energies and the modifiers).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "game/core/config_records.h"
#include "game/units/enemy_obj.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

constexpr int kFixture = 9001;

class Casting : public BattleTest {
protected:
    eng::Vec2 statueAt{};

    // A story battle in wave 1 with nothing left to spawn, past the wave's fresh charges.
    game::gameControl& quietBattle(const std::vector<std::array<int, 2>>& skills = {}) {
        auto& battle = start(0, skills);
        battle.shuaNumCount = 0;
        battle.rewardEnemyNum = 0;
        frames(7);
        statueAt = statue().node().position().xy();
        return battle;
    }
    // A skill that shows a long-lived visual where it applies and does nothing else.
    game::selfSkillMeta& fixtureSkill(int id = kFixture) {
        game::selfSkillMeta& s = hub->selfSkillConfig[id];
        s = {};
        s.id = id;
        s.activeRatio = 100;
        s.effectGfx = "otherGfx/attackHit";
        s.effectGfxLifeTime = 30;
        return s;
    }
    eng::Node& bullets() { return *gc->node().child("bulletParent"); }
    std::set<const eng::Node*> marked;
    void mark() {
        marked.clear();
        for (const auto& c : bullets().children()) marked.insert(c.get());
    }
    // Where the visuals placed since the last mark stand, in the order they came.
    std::vector<eng::Vec2> newVisuals() {
        std::vector<eng::Vec2> at;
        for (const auto& c : bullets().children())
            if (!marked.count(c.get()) && !c->destroyPending()) at.push_back(c->position().xy());
        return at;
    }
    // Enemies `distances` units right of the statue, in that spawn order.
    void enemiesAt(std::initializer_list<float> distances) {
        for (float d : distances) gc->setAEnemy(0, {statueAt.x + d, statueAt.y + 2, 0});
    }
    void expectNear(eng::Vec2 got, eng::Vec2 want) {
        EXPECT_NEAR(got.x, want.x, 1e-3f);
        EXPECT_NEAR(got.y, want.y, 1e-3f);
    }
};

TEST_F(Casting, TheChanceDecidesWhetherACastHappens) {
    struct Case {
        int activeRatio;
        float bonus;
        int expected;  // casts out of 40
    };
    for (const Case c : {Case{100, 0, 40}, Case{0, 5, 0}, Case{50, 1, 40}}) {
        SCOPED_TRACE(::testing::Message() << c.activeRatio << "% with bonus " << c.bonus);
        auto& battle = quietBattle();
        fixtureSkill().activeRatio = c.activeRatio;
        battle.activeRatioAddRatio = c.bonus;
        mark();
        for (int i = 0; i < 40; ++i) battle.castSkill({kFixture, 0}, {0, 0}, {0, 0}, 1);
        EXPECT_EQ(static_cast<int>(newVisuals().size()), c.expected);
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(Casting, HalfAChanceCastsAboutHalfTheTime) {
    auto& battle = quietBattle();
    fixtureSkill().activeRatio = 50;
    mark();
    for (int i = 0; i < 400; ++i) battle.castSkill({kFixture, 0}, {0, 0}, {0, 0}, 1);
    EXPECT_NEAR(static_cast<double>(newVisuals().size()), 200, 40);
}

// Shots spaced 0.2 s apart go to the 1st, 2nd, 3rd ... nearest; without enough enemies to the
// nearest. Level 2 with upgradeAttr 2 is three shots, one more from the extra-shot bonus.
TEST_F(Casting, SpacedShotsWalkTheEnemyOrder) {
    struct Case {
        int target;
        std::vector<float> enemies;  // distances right of the statue, in spawn order
        std::vector<float> hit;      // the distances the four shots land on
    };
    const Case cases[] = {
        {1, {4, 1, 3, 2}, {1, 2, 3, 4}},
        {1, {2, 1}, {1, 2, 1, 1}},
        {2, {1, 3, 2}, {3, 2, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "target " << c.target << " with " << c.enemies.size() << " enemies");
        auto& battle = quietBattle();
        auto& s = fixtureSkill();
        s.target = c.target;
        s.shotNumType = 2;
        s.upgradeAttr = 2;
        battle.shotNumAdd = 1;
        for (float d : c.enemies) gc->setAEnemy(0, {statueAt.x + d, statueAt.y + 2, 0});
        // Stunned, they neither walk out of their order nor strike the statue with visuals of their own.
        for (auto& e : gc->enemyNow) e->setStunTime(100);
        mark();
        battle.castSkill({kFixture, 2}, {0, 0}, {0, 0}, 1);
        std::vector<std::size_t> shotsSoFar;
        frames(6);  // halfway between shots: the first shot comes on the next frame
        for (int step = 0; step < 4; ++step) {
            shotsSoFar.push_back(newVisuals().size());
            frames(12);  // 0.2 s
        }
        EXPECT_EQ(shotsSoFar, (std::vector<std::size_t>{1, 2, 3, 4}));
        const auto at = newVisuals();
        ASSERT_EQ(at.size(), c.hit.size());
        for (std::size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(at[i].x - statueAt.x, c.hit[i], 1e-3f) << "shot " << i;
        frames(60);
        EXPECT_EQ(newVisuals().size(), 4u) << "no shot after the fourth";
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(Casting, AFractionalShotBonusAddsAWholeShot) {
    auto& battle = quietBattle();
    hub->talentConfig[8].dataPerLevel = 0.5f;
    battle.battleTalentLevel.resize(12, 0);
    battle.battleTalentLevel[8] = 1;
    fixtureSkill().shotNumType = 1;
    mark();
    battle.castSkill({kFixture, 0}, {1, 1}, {1, 1}, 1);
    frames(40);
    EXPECT_EQ(newVisuals().size(), 2u);
}

TEST_F(Casting, EachTargetModePicksItsPoint) {
    auto& battle = quietBattle();
    const eng::Vec2 caster{-3, 1}, target{2, 4};
    enemiesAt({3, 1, 2});
    // The weakest enemy is the farthest.
    gc->enemyNow[0]->bloodNow = 1;
    const eng::Vec2 nearestEnemy{statueAt.x + 1, statueAt.y + 2};
    const eng::Vec2 away = target - statueAt;
    struct Case {
        int target;
        eng::Vec2 expected;
    };
    const Case cases[] = {
        {0, target},
        {1, nearestEnemy},
        {2, {statueAt.x + 3, statueAt.y + 2}},
        {4, statueAt},
        {6, {statueAt.x + 3, statueAt.y + 2}},
        {7, caster},
        {8, caster + eng::Vec2{0, 1}},
        {9, target + away / away.length()},
        {10, nearestEnemy},
        {42, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "target mode " << c.target);
        fixtureSkill().target = c.target;
        mark();
        battle.castSkill({kFixture, 0}, caster, target, 1);
        const auto at = newVisuals();
        ASSERT_EQ(at.size(), 1u);
        expectNear(at[0], c.expected);
    }
}

TEST_F(Casting, EnemyTargetsWithoutEnemiesDoNothingAndOthersFallBack) {
    auto& battle = quietBattle();
    const eng::Vec2 caster{-3, 1};
    for (int mode : {1, 2, 5, 6}) {
        SCOPED_TRACE(::testing::Message() << "target mode " << mode);
        fixtureSkill().target = mode;
        mark();
        battle.castSkill({kFixture, 0}, caster, caster, 1);
        EXPECT_TRUE(newVisuals().empty());
    }
    // Mode 10 only looks at enemies closer than 1000 units to the caster.
    fixtureSkill().target = 10;
    mark();
    battle.castSkill({kFixture, 0}, caster, caster, 1);
    ASSERT_EQ(newVisuals().size(), 1u);
    expectNear(newVisuals()[0], caster + eng::Vec2{0, 1});

    // A random field point lies on the field's rectangle.
    fixtureSkill().target = 3;
    mark();
    for (int i = 0; i < 30; ++i) battle.castSkill({kFixture, 0}, caster, caster, 1);
    for (const eng::Vec2 p : newVisuals()) {
        EXPECT_GE(p.x, -8);
        EXPECT_LT(p.x, 8);
        EXPECT_GE(p.y, -2);
        EXPECT_LT(p.y, 5);
    }
}

// The common attack and the attack-size talent grow with attackAreaAddRatio; other skills
// only with the general size bonus.
TEST_F(Casting, OnlyAttackSkillsGrowWithTheAttackSizeBonus) {
    auto& battle = quietBattle();
    battle.attackAreaAddRatio = 0.5f;
    battle.areaRatio = 0.25f;
    struct Case {
        int id;
        float factor;
        float expected;
    };
    for (const Case c : {Case{0, 2, 2 * 1.75f}, Case{1012, 1, 1.75f}, Case{1014, 1, 1.75f},
                         Case{1001, 2, 2 * 1.25f}}) {
        SCOPED_TRACE(::testing::Message() << "skill " << c.id);
        auto& s = fixtureSkill(c.id);
        s.areaFactor = c.factor;
        s.areaType = 1;
        EXPECT_FLOAT_EQ(battle.skillAreaSize(c.id), c.expected);
        mark();
        battle.castSkill({c.id, 0}, {0, 0}, {0, 0}, 1);
        const auto& shown = bullets().children().back();
        EXPECT_NEAR(shown->localScale().x, c.expected, 1e-4f);
        EXPECT_NEAR(shown->localScale().y, c.expected, 1e-4f);
    }
}

TEST_F(Casting, ARectangleVisualIsStretchedAndTurnedTowardTheStatue) {
    auto& battle = quietBattle();
    auto& s = fixtureSkill();
    s.areaType = 2;
    s.areaFactor = 3;
    const eng::Vec2 target{statueAt.x + 4, statueAt.y};
    battle.castSkill({kFixture, 0}, target, target, 1);
    const auto& shown = bullets().children().back();
    EXPECT_NEAR(shown->localScale().x, 3, 1e-4f);
    EXPECT_NEAR(shown->localScale().y, 1, 1e-4f);
    EXPECT_NEAR(std::fmod(shown->localRotation() + 360, 360), 180, 1e-3f);
}

// Without a projectile the statue is the touched unit: a row of kind 5 hurts the statue.
TEST_F(Casting, ASkillWithoutProjectileTouchesTheStatueAtOnce) {
    auto& battle = quietBattle();
    fixtureSkill().effect = {{0, 1, 5, 0, -1, 40}};
    statue().armorNow = 0;
    const int before = statue().bloodNow;
    battle.castSkill({kFixture, 0}, {0, 0}, {0, 0}, 1);
    EXPECT_EQ(statue().bloodNow, before) << "a row never acts in the step that applied it";
    frames(1);
    // 40 with the damage's spread of -10 % to +9 %.
    EXPECT_GE(before - statue().bloodNow, 36);
    EXPECT_LE(before - statue().bloodNow, 43);
}

TEST_F(Casting, AMissingSkillIsDropped) {
    auto& battle = quietBattle();
    mark();
    battle.castSkill({424242, 0}, {0, 0}, {0, 0}, 1);
    frames(2);
    EXPECT_TRUE(newVisuals().empty());
}

class EffectRows : public Casting {};

// What the rows of one cast do to the statue and the energies, one frame after the cast.
TEST_F(EffectRows, KindsThatChangeTheStatueAndTheEnergies) {
    struct Case {
        const char* what;
        int upgradeAttr;
        int level;
        std::vector<std::vector<float>> rows;
        int bloodMaxGain, armorGain;
        float attackEnergy;  // from 0
    };
    const Case cases[] = {
        {"health maximum ignores the level", 1, 2, {{0, 0, 4, 30}}, 30, 0, 0},
        {"armour grows by the level on the first row", 1, 2, {{0, 0, 15, 5}}, 0, 15, 0},
        {"only the first row is scaled", 1, 2, {{0, 0, 15, 5}, {0, 0, 15, 5}}, 0, 20, 0},
        {"no scaling without upgradeAttr 1", 2, 2, {{0, 0, 15, 5}}, 0, 5, 0},
        {"attack energy in bars", 0, 0, {{0, 0, 10, 0.2f}}, 0, 0, 200},
        {"attack energy stops at its cap", 1, 2, {{0, 0, 10, 0.5f}}, 0, 0, 1000},
        {"unknown and fractional kinds do nothing",
         0,
         0,
         {{0, 0, 23, 5}, {0, 0, 4.5f, 5}, {0, 0, -1, 5}},
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& battle = quietBattle();
        auto& s = fixtureSkill();
        s.upgradeAttr = c.upgradeAttr;
        s.effect = c.rows;
        statue().armorMax = 1000;
        statue().armorNow = 0;
        const int maxBefore = statue().bloodMax;
        battle.inBattle = false;  // no refill while the rows are read
        battle.changeAttackEnergy(2, 0);
        battle.castSkill({kFixture, c.level}, {0, 0}, {0, 0}, 1);
        frames(1);
        EXPECT_EQ(statue().bloodMax - maxBefore, c.bloodMaxGain);
        EXPECT_EQ(statue().armorNow, c.armorGain);
        EXPECT_FLOAT_EQ(battle.attackEnergyNow, c.attackEnergy);
        scene().destroy(battle.node());
        frames(1);
    }
}

// Kinds 3, 9 and 22 hand a buff its time and factor in their own ways; the level factor is 3
// (level 2, upgradeAttr 1) and the duration bonus 1.5. Buff 3 is timed, so both can be seen.
TEST_F(EffectRows, BuffRowsScaleTimeAndFactorEachTheirWay) {
    struct Case {
        std::vector<float> row;
        float factor, seconds;
    };
    const Case cases[] = {
        {{0, 0, 3, 3, 0.2f, 1}, 0.2f, 4.5f},
        {{0, 0, 9, 3, 2, 0.1f}, 0.3f, 3},
        {{0, 0, 22, 3, 2, 0.1f}, 2.1f, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.row[2]);
        auto& battle = quietBattle();
        auto& s = fixtureSkill();
        s.upgradeAttr = 1;
        s.effect = {c.row};
        battle.containEffectTimeRatio = 0.5f;
        battle.castSkill({kFixture, 2}, {0, 0}, {0, 0}, 1);
        frames(1);
        EXPECT_NEAR(battle.statueDamageReduceRatio, c.factor, 1e-5f);
        frames(static_cast<int>(c.seconds * 60) - 6);
        EXPECT_NEAR(battle.statueDamageReduceRatio, c.factor, 1e-5f);
        frames(12);
        EXPECT_NEAR(battle.statueDamageReduceRatio, 0, 1e-5f);
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(EffectRows, AttackEnergyRowsGetTheEnergyBonusOnTop) {
    auto& battle = quietBattle();
    fixtureSkill().effect = {{0, 0, 10, 0.2f}};
    battle.inBattle = false;
    battle.attackEnergyAddRatio = 0.5f;
    battle.changeAttackEnergy(2, 0);
    battle.castSkill({kFixture, 0}, {0, 0}, {0, 0}, 1);
    frames(1);
    EXPECT_FLOAT_EQ(battle.attackEnergyNow, 300);
}

TEST_F(EffectRows, ARowWaitsItsDelayInGameTime) {
    auto& battle = quietBattle();
    fixtureSkill().effect = {{0.5f, 0, 4, 10}};
    const int before = statue().bloodMax;
    battle.castSkill({kFixture, 0}, {0, 0}, {0, 0}, 1);
    frames(29);
    EXPECT_EQ(statue().bloodMax, before);
    frames(2);
    EXPECT_EQ(statue().bloodMax, before + 10);
}

// Kind 12 charges every other hand skill, never the one that cast it.
TEST_F(EffectRows, HandChargesGoToTheOtherSlots) {
    fixtureSkill(kFixture).type = 0;
    fixtureSkill(kFixture + 1).type = 0;
    auto& battle = quietBattle({{kFixture, 0}, {kFixture + 1, 0}});
    hub->selfSkillConfig[kFixture].effect = {{0, 0, 12, 0.5f}};
    ASSERT_EQ(battle.handSkillEnergyNow.size(), 2u);
    battle.handSkillEnergyNow = {0, 0};
    battle.inBattle = false;
    battle.castSkill({kFixture, 0}, {0, 0}, {0, 0}, 1);
    frames(1);
    EXPECT_FLOAT_EQ(battle.handSkillEnergyNow[0], 0);
    EXPECT_FLOAT_EQ(battle.handSkillEnergyNow[1], 500);
}

// Kind 16 shares one budget over the enemies of the order; one that falls to its share does
// not cost the next its own.
TEST_F(EffectRows, SharedDamageReachesEveryEnemyWhenOneFalls) {
    auto& battle = quietBattle();
    fixtureSkill().effect = {{0, 1, 16, 0, -1, 30}};
    enemiesAt({1, 2, 3, 4});
    frames(13);  // a new enemy cannot be hurt for its first 0.2 s
    std::vector<eng::Handle<game::enemyObj>> field = battle.enemyNow;
    field[0]->bloodNow = 1;  // the nearest falls to its share
    battle.castSkill({kFixture, 0}, statueAt, statueAt, 1);
    frames(1);
    EXPECT_TRUE(!field[0] || field[0]->bloodNow <= 0);
    for (std::size_t i = 1; i < field.size(); ++i) {
        ASSERT_TRUE(field[i]) << "enemy " << i;
        EXPECT_LT(field[i]->bloodNow, field[i]->bloodMax) << "enemy " << i;
    }
}

// Kinds 17, 19 and 21 cast further skills through the whole pipeline.
TEST_F(EffectRows, RowsThatCastSkills) {
    struct Case {
        const char* what;
        std::vector<float> row;
        int enemies;
        std::size_t casts;
    };
    const Case cases[] = {
        {"kind 17 casts the named skill at the point", {0, 1, 17, kFixture + 1}, 0, 1},
        {"kind 21 casts it at every enemy of the order", {0, 1, 21, kFixture + 1}, 3, 3},
        {"kind 21 without enemies casts nothing", {0, 1, 21, kFixture + 1}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& battle = quietBattle();
        auto& caster = fixtureSkill();
        caster.effectGfx.clear();
        caster.effect = {c.row};
        fixtureSkill(kFixture + 1);
        for (int i = 0; i < c.enemies; ++i)
            gc->setAEnemy(0, {statueAt.x + 1.0f + static_cast<float>(i), statueAt.y + 2, 0});
        mark();
        battle.castSkill({kFixture, 0}, {1, 1}, {1, 1}, 1);
        frames(1);
        EXPECT_EQ(newVisuals().size(), c.casts);
        scene().destroy(battle.node());
        frames(1);
    }
    // Kind 19 is the common attack: skill 0's own visual at the point.
    auto& battle = quietBattle();
    fixtureSkill().effect = {{0, 1, 19, 2}};
    hub->selfSkillConfig[kFixture].effectGfx.clear();
    mark();
    battle.castSkill({kFixture, 0}, {1, 2}, {1, 2}, 1);
    frames(1);
    ASSERT_EQ(newVisuals().size(), 1u);
    expectNear(newVisuals()[0], {1, 2});
}

class Buffs : public Casting {};

TEST_F(Buffs, EachTypeRaisesItsModifier) {
    struct Case {
        int type;
        float factor;
        float game::gameControl::*field;
        float expected;
    };
    const Case cases[] = {
        {2, 0.3f, &game::gameControl::activeRatioAddRatio, 0.3f},
        {12, 0.5f, &game::gameControl::containEffectTimeRatio, 0.5f},
        {14, 0.2f, &game::gameControl::areaRatio, 0.2f},
        {15, 0.4f, &game::gameControl::attackEnergyAddRatio, 0.4f},
        {16, 0.1f, &game::gameControl::attackDamageAddRatio, 0.1f},
        {17, 0.6f, &game::gameControl::attackAreaAddRatio, 0.6f},
        {18, 0.1f, &game::gameControl::allDamageRatio, 0.1f},
        {20, 0.1f, &game::gameControl::statueSkillCDReduceRatio, 0.1f},
        {21, 0.2f, &game::gameControl::allEnemyBloodAddRatio, 0.2f},
        {22, 0.2f, &game::gameControl::allEnemyAttackAddRatio, 0.2f},
        {23, 0.3f, &game::gameControl::allEnemyMoveSpeedRatio, 0.3f},
        {24, 0.3f, &game::gameControl::handDamageAddRatio, 0.3f},
        {26, 0.3f, &game::gameControl::statueArmorDamageReduceRatio, 0.3f},
        {28, 0.5f, &game::gameControl::coinGetRatio, 0.5f},
        {29, 0.5f, &game::gameControl::expGetRatio, 0.5f},
        {30, 0.2f, &game::gameControl::weatherWaveEndRecover, 0.2f},
    };
    auto& battle = quietBattle();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "buff " << c.type);
        battle.*c.field = 0;
        battle.getABuff(c.type, 0, c.factor);
        EXPECT_FLOAT_EQ(battle.*c.field, c.expected);
    }
    battle.getABuff(7, 0, 0.25f);
    EXPECT_FLOAT_EQ(battle.elementDamageRatio[1], 0.25f);
}

TEST_F(Buffs, WholeNumberBuffsAreTruncated) {
    auto& battle = quietBattle();
    battle.getABuff(13, 0, 1.7f);
    battle.getABuff(13, 0, 1.7f);
    EXPECT_EQ(battle.shotNumAdd, 2);
    battle.getABuff(19, 0, 1.9f);
    EXPECT_EQ(battle.handSkillEnergyRecoverRatio, 1);
    battle.getABuff(5, 0, 3.99f);
    EXPECT_EQ(battle.statueWaveEndRecover, 3);
    battle.getABuff(1, 0, 2.5f);
    EXPECT_EQ(battle.statueEnergyArmorTimes, 2);
    EXPECT_TRUE(battle.energyArmorNode->activeSelf());
}

TEST_F(Buffs, TimedBuffsEndAfterTheirGameTime) {
    auto& battle = quietBattle();
    battle.getABuff(3, 5, 0.2f);
    battle.getABuff(27, 2, 0.4f);
    eng::Node& screen = *battle.screenGfxParent;
    EXPECT_EQ(screen.childCount(), 1u) << "the hand attack bonus glows on the screen";
    frames(60);
    EXPECT_FLOAT_EQ(battle.statueDamageReduceRatio, 0.2f);
    EXPECT_FLOAT_EQ(battle.attackDamageAddHandRatio, 0.4f);
    frames(70);
    EXPECT_FLOAT_EQ(battle.attackDamageAddHandRatio, 0);
    frames(1);
    EXPECT_EQ(screen.childCount(), 0u);
    frames(5 * 60 - 130);
    EXPECT_NEAR(battle.statueDamageReduceRatio, 0, 1e-6f);
}

// The rebuild resets the modifiers before the blessings' rows act, so their sum is exact.
TEST_F(Buffs, GainingABlessingRebuildsEveryBlessingExactly) {
    auto& blessing = fixtureSkill();
    blessing.type = 2;
    blessing.effectGfx.clear();
    blessing.effect = {{0, 0, 9, 18, 0, 0.1f}};
    auto& battle = quietBattle();
    battle.getABuff(18, 0, 0.5f);
    battle.getASkill(kFixture, std::nullopt, 0);
    frames(1);
    EXPECT_FLOAT_EQ(battle.allDamageRatio, 0.1f);
    // An upgrade rebuilds as well; the row is not scaled (upgradeAttr 0).
    battle.getASkill(kFixture, std::nullopt, 0);
    frames(1);
    EXPECT_FLOAT_EQ(battle.allDamageRatio, 0.1f);
}

// Blessings are cast at every wave start in the same step as the reset; their rows land after.
TEST_F(Buffs, AWaveStartCastsEveryBlessingOnZeroedModifiers) {
    auto& blessing = fixtureSkill();
    blessing.type = 2;
    blessing.effectGfx.clear();
    blessing.effect = {{0, 0, 9, 13, 0, 1.7f}};
    fixtureSkill(kFixture + 1) = blessing;
    hub->selfSkillConfig[kFixture + 1].id = kFixture + 1;
    auto& battle = quietBattle({{kFixture, 0}, {kFixture + 1, 0}});
    EXPECT_EQ(battle.shotNumAdd, 2) << "two blessings of 1.7 extra shots give one each";
    battle.getABuff(13, 0, 3);
    battle.waveNum = 1;
    battle.inBattle = false;
    battle.closeNewWaveTips();
    frames(1);
    EXPECT_EQ(battle.shotNumAdd, 2);
}

}  // namespace

// The shipped skills of the second set, each doing what its card says: the cards quote these
// records, so a slip in a row (a kind, a target, a number out of place) shows here.
class ShippedSkills : public Casting {
protected:
    // Enemies right of the statue with the given health, hurtable once their first 0.2 s pass.
    std::vector<eng::Handle<game::enemyObj>> foesWithHealth(std::initializer_list<int> healths) {
        float d = 1;
        for (int h : healths) {
            gc->setAEnemy(0, {statueAt.x + d, statueAt.y + 2, 0});
            gc->enemyNow.back()->bloodMax = gc->enemyNow.back()->bloodNow = h;
            d += 1;
        }
        frames(13);
        return gc->enemyNow;
    }
    static int lost(const eng::Handle<game::enemyObj>& e, int from) { return e ? from - e->bloodNow : from; }
};

TEST_F(ShippedSkills, JudgementSharesItsDamageAmongEveryFoe) {
    auto& battle = quietBattle();
    const auto field = foesWithHealth({10000, 10000});
    battle.castSkill({3013, 0}, statueAt, statueAt, 1);
    frames(2);
    for (const auto& e : field) {  // 800 / 2, with the spread of one hit
        EXPECT_GE(lost(e, 10000), 360);
        EXPECT_LE(lost(e, 10000), 436);
    }
}

TEST_F(ShippedSkills, MercyStrokeHitsOnlyTheWeakestFoe) {
    auto& battle = quietBattle();
    const auto field = foesWithHealth({5000, 3000, 9000});
    hub->selfSkillConfig[1009].activeRatio = 100;  // its chance is not what is tested
    battle.castSkill({1009, 0}, statueAt, statueAt, 1);
    frames(2);
    EXPECT_EQ(lost(field[0], 5000), 0);
    EXPECT_GE(lost(field[1], 3000), 63);  // 70 with the spread
    EXPECT_EQ(lost(field[2], 9000), 0);
}

TEST_F(ShippedSkills, BlessingsAndTapSkillsChangeTheStatueAndTheEnergies) {
    struct Case {
        int id, level;
        int bloodMaxGain;
        float attackEnergy;  // in bars
        int shotNumAdd;
        int energyArmor;
    };
    const Case cases[] = {
        {2009, 0, 30, 0, 0, 0},      // Stone Heart (its level raises its damage reduction)
        {2009, 2, 30, 0, 0, 0},      // the health stays 30 at every level
        {3015, 0, 0, 0.4f, 0, 0},    // Inspiration
        {2010, 0, 0, 0, 1, 0},       // Many Hands: one more shot
        {2010, 2, 0, 0, 3, 0},       // three at its last level
        {3014, 0, 0, 0, 0, 2},       // Sanctuary's shield
    };
    for (const auto& c : cases) {
        auto& battle = quietBattle();
        battle.attackEnergyNow = 0;
        const int bloodMax = statue().bloodMax;
        battle.castSkill({c.id, c.level}, statueAt, statueAt, 1);
        frames(2);
        EXPECT_EQ(statue().bloodMax - bloodMax, c.bloodMaxGain) << c.id;
        // The bar also fills by itself over the two frames: a twentieth of it is left for that.
        EXPECT_NEAR(battle.attackEnergyNow, c.attackEnergy * battle.attackEnergyMax, battle.attackEnergyMax * 0.05f)
            << c.id;
        EXPECT_EQ(battle.shotNumAdd, c.shotNumAdd) << c.id;
        EXPECT_EQ(battle.statueEnergyArmorTimes, c.energyArmor) << c.id;
    }
}

TEST_F(ShippedSkills, SanctuaryHalvesTheStatuesDamageForItsTime) {
    auto& battle = quietBattle();
    battle.castSkill({3014, 0}, statueAt, statueAt, 1);
    frames(2);
    EXPECT_FLOAT_EQ(battle.statueDamageReduceRatio, 0.5f);
    frames(60 * 5 + 2);
    EXPECT_FLOAT_EQ(battle.statueDamageReduceRatio, 0);
}

// Each projectile of the set leaves its template under "bulletParent", flying as its kind.
TEST_F(ShippedSkills, EachNewProjectileKindIsLaunched) {
    struct Case {
        int id;
        const char* node;
    };
    const Case cases[] = {{1010, "brand"}, {1011, "fireWheel"}, {3012, "ballLightning"}, {3016, "holyBeam"}};
    for (const auto& c : cases) {
        auto& battle = quietBattle();
        foesWithHealth({10000, 10000});
        mark();
        hub->selfSkillConfig[c.id].activeRatio = 100;  // a statue skill's chance is not tested here
        battle.castSkill({c.id, 0}, statueAt + eng::Vec2{2, 2}, statueAt + eng::Vec2{2, 2}, 1);
        frames(3);
        bool found = false;
        for (const auto& child : bullets().children())
            if (!marked.count(child.get()) && child->name() == c.node) found = true;
        EXPECT_TRUE(found) << c.id << " launched no " << c.node;
    }
}
