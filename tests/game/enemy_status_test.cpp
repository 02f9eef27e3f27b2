#include <gtest/gtest.h>

#include <cmath>

#include "engine/rig/rig.h"
#include "game/units/enemy_obj.h"
#include "support/battle.h"

namespace {

using game::enemyObj;
using test::BattleTest;

class EnemyStatus : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        clearedBattle();
    }
    // A soldier with plenty of health, active, counted on screen and standing still.
    enemyObj& ready(eng::Vec2 at = {6, 4}) {
        gc->setAEnemy(0, {at.x, at.y, 0});
        enemyObj& e = *gc->enemyNow.back();
        frames(13);
        gc->enemyReSort();
        e.changeBlood(2, 100000);
        e.moveSpeed = 0;
        return e;
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s * 60))); }
    static bool shown(const eng::Handle<eng::Node>& n) { return n && n->activeSelf(); }
};

// Armour break, cold and shock add their amount at once and take it back after their time.
TEST_F(EnemyStatus, AmountsAreAddedAndTakenBackWithTheirVisuals) {
    struct Case {
        int type;
        float num;
        float (*amount)(const enemyObj&);
        eng::Handle<eng::Node> enemyObj::*visual;
        float expected;
    };
    const Case cases[] = {
        {1, 0.4f, [](const enemyObj& e) { return e.breakArmorRatio; }, &enemyObj::breakArmorEffect, 0.4f},
        {2, 0.3f, [](const enemyObj& e) { return e.coldRatio; }, &enemyObj::coldEffect, 0.3f},
        {3, 20.9f, [](const enemyObj& e) { return static_cast<float>(e.shockDamage); }, &enemyObj::shockEffect, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        enemyObj& e = ready();
        e.getBuff(c.type, c.num, 2, false);
        EXPECT_FLOAT_EQ(c.amount(e), c.expected);
        frames(1);
        EXPECT_TRUE(shown(e.*c.visual));
        seconds(1.9f);
        EXPECT_FLOAT_EQ(c.amount(e), c.expected);
        seconds(0.2f);
        EXPECT_NEAR(c.amount(e), 0, 1e-5f);
        EXPECT_FALSE(shown(e.*c.visual));
    }
}

TEST_F(EnemyStatus, ThePlayersEffectBonusLengthensStatusesButNotStuns) {
    gc->containEffectTimeRatio = 0.5f;
    enemyObj& cold = ready({-6, 4});
    enemyObj& enemyCold = ready({0, 4});
    enemyObj& stunned = ready({6, 4});
    cold.getBuff(2, 0.3f, 4, true);
    enemyCold.getBuff(2, 0.3f, 4, false);  // an enemy skill's cold keeps its time
    stunned.getBuff(5, 0, 4, true);
    EXPECT_EQ(stunned._playerState, enemyObj::PlayerState::stun);
    seconds(4.2f);
    EXPECT_FLOAT_EQ(cold.coldRatio, 0.3f);
    EXPECT_NEAR(enemyCold.coldRatio, 0, 1e-6f);
    EXPECT_NE(stunned._playerState, enemyObj::PlayerState::stun);
    seconds(2);
    EXPECT_NEAR(cold.coldRatio, 0, 1e-6f);
}

TEST_F(EnemyStatus, ColdsStackEachWithItsOwnRevertAndSlowTheWalk) {
    enemyObj& e = ready();
    e.moveSpeed = 1;
    e.getBuff(2, 0.3f, 1, false);
    e.getBuff(2, 0.3f, 3, false);
    EXPECT_FLOAT_EQ(e.coldRatio, 0.6f);
    const eng::Vec3 before = e.node().position();
    e.setMovePos({before.x + 10, before.y});
    frames(30);
    const float walked = e.node().position().x - before.x;
    EXPECT_NEAR(walked, 0.4f * 0.5f, 0.02f) << "0.4 of its speed for half a second";
    seconds(1);
    EXPECT_NEAR(e.coldRatio, 0.3f, 1e-5f);
}

TEST_F(EnemyStatus, BurningTicksEveryHalfSecondWithTheFireBonuses) {
    gc->elementDamageRatio[0] = 0.5f;
    gc->allDamageRatio = 0.25f;
    enemyObj& e = ready();
    const int full = e.bloodNow;
    e.getBuff(0, 99, 1, false);
    e.getBuff(0, 40.8f, 1.2f, false);  // the latest burn sets the tick; the times add up
    EXPECT_EQ(e.burningDamage, 40);
    EXPECT_FLOAT_EQ(e.burningTime, 2.2f);
    frames(1);
    EXPECT_TRUE(shown(e.burningEffect));
    seconds(2.3f);
    const int tick = static_cast<int>(1.75f * 40);
    EXPECT_EQ(full - e.bloodNow, 4 * tick);
    EXPECT_FLOAT_EQ(e.burningTime, 0);
    EXPECT_FALSE(shown(e.burningEffect));
    // The wind keeps every enemy's fire burning, without damage.
    gc->weatherNow[2] = true;
    frames(1);
    EXPECT_TRUE(shown(e.burningEffect));
    gc->weatherNow[2] = false;
    frames(1);
    EXPECT_FALSE(shown(e.burningEffect));
    // A fallen body does not burn on under the wind, nor show the ice of the snow.
    gc->weatherNow = {false, true, true};
    frames(1);
    EXPECT_TRUE(shown(e.coldEffect));
    e.goDie(false, false);
    frames(1);
    EXPECT_FALSE(shown(e.burningEffect));
    EXPECT_FALSE(shown(e.coldEffect));
}

// A shock of 20 adds a follow-up to every shock-enabled hit, burning ticks included.
TEST_F(EnemyStatus, AShockedUnitTakesAFollowUpOnEveryShockEnabledHit) {
    gc->elementDamageRatio[1] = 0.5f;
    gc->allDamageRatio = 0.1f;
    enemyObj& e = ready();
    e.getBuff(3, 20, 10, false);
    const int followUp = static_cast<int>(20 * (1 + 0.5f + 0.1f));
    int before = e.bloodNow;
    e.changeBlood(0, 100, -1, true);
    EXPECT_EQ(before - e.bloodNow, 100 + followUp);
    before = e.bloodNow;
    e.changeBlood(0, 100, -1, false);
    EXPECT_EQ(before - e.bloodNow, 100) << "a hit that is not shock-enabled brings none";
    before = e.bloodNow;
    gc->elementDamageRatio[0] = 0;
    gc->allDamageRatio = 0;
    e.getBuff(0, 10, 0.6f, false);
    e.burningCount = 0;
    seconds(0.55f);
    EXPECT_EQ(before - e.bloodNow, 10 + 30);
}

TEST_F(EnemyStatus, DisarmCountsDownAndHidesItsMark) {
    enemyObj& e = ready();
    e.getBuff(4, 0, 1, false);
    e.getBuff(4, 0, 0.5f, false);
    EXPECT_FLOAT_EQ(e.disarmTime, 1.5f);
    EXPECT_TRUE(shown(e.disarmEffect));
    seconds(1.6f);
    EXPECT_FLOAT_EQ(e.disarmTime, 0);
    EXPECT_FALSE(shown(e.disarmEffect));
    e.getBuff(4, 0, 1, false);
    EXPECT_TRUE(shown(e.disarmEffect)) << "the same mark is shown again";
}

TEST_F(EnemyStatus, AnArmouredUnitThatIgnoresDebuffsRefusesEvenAStun) {
    enemyObj& e = ready();
    e.armorIgnoreDebuff = true;
    e.armorMax = e.armorNow = 50;
    for (int type = 0; type <= 5; ++type) e.getBuff(type, 0.5f, 3, true);
    EXPECT_EQ(e.burningTime, 0);
    EXPECT_EQ(e.coldRatio, 0);
    EXPECT_EQ(e.disarmTime, 0);
    EXPECT_NE(e._playerState, enemyObj::PlayerState::stun);
    EXPECT_FALSE(e.coldEffect);
    e.armorNow = 0;
    e.getBuff(5, 0, 3, true);
    EXPECT_EQ(e._playerState, enemyObj::PlayerState::stun);
}

// A stun would stand a fallen unit up again: a dead one could die twice.
TEST_F(EnemyStatus, FallenUnitsAreNotStunned) {
    enemyObj& e = ready();
    e.goDie(false, false);
    e.getBuff(5, 0, 3, true);
    EXPECT_EQ(e._playerState, enemyObj::PlayerState::death);
}

// A super death flag hidden by its timer keeps what it carried: its reverts end with the hiding.
TEST_F(EnemyStatus, AHiddenUnitKeepsItsAmounts) {
    enemyObj& e = ready();
    e.getBuff(1, 0.2f, 1, false);
    e.getBuff(2, 0.2f, 1, false);
    e.getBuff(3, 5, 1, false);
    frames(10);
    e.node().setActive(false);
    seconds(1.5f);
    e.node().setActive(true);
    frames(2);
    EXPECT_FLOAT_EQ(e.breakArmorRatio, 0.2f);
    EXPECT_FLOAT_EQ(e.coldRatio, 0.2f);
    EXPECT_EQ(e.shockDamage, 5);
}

// The figure takes an icy or a warm colour, but leaves alone a colour it did not give.
TEST_F(EnemyStatus, TheFigureIsTintedByItsStatuses) {
    enemyObj& e = ready();
    eng::Rig& rig = *e._prefabs;
    e.getBuff(0, 1, 1, false);
    frames(1);
    const eng::Color warm = rig.tint();
    EXPECT_GT(warm.r, warm.b);
    e.getBuff(2, 0.1f, 0.5f, false);
    frames(1);
    const eng::Color icy = rig.tint();
    EXPECT_GT(icy.b, icy.r) << "cold shows over burning";
    rig.setTint({1, 0, 0, 1});  // an aim marker holds it
    seconds(1.2f);
    EXPECT_FLOAT_EQ(rig.tint().g, 0);
    rig.setTint(icy);  // the marker gives back the colour it found
    frames(1);
    EXPECT_FLOAT_EQ(rig.tint().r, 1);
    EXPECT_FLOAT_EQ(rig.tint().b, 1);
}

}  // namespace
