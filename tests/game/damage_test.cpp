/*
 * Checks the damage a hit deals and the weather strikes built on it. Hits are rolled through
 * gc->countDamage many times, and the extremes or the set of results are compared with values
 * worked out by hand. The base that weather strikes start from is checked against the wave table,
 * and then rain and wind run frame by frame on placed enemies. The tests change bonuses, wave and
 * weather directly on the shared game control, so the formula tests clear the bonuses before they
 * draw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "support/powers.h"

namespace {

using test::PowersTest;

class CountDamage : public PowersTest {
protected:
    // Brings every input of the formula that the cases touch back to neutral. The cases share one
    // game control and set only the fields they need, so without this a bonus from one row would
    // leak into the next.
    void clearBonuses() {
        game::gameControl& g = *gc;
        g.elementDamageRatio = {0, 0, 0};
        g.allDamageRatio = g.attackDamageAddRatio = g.attackDamageAddHandRatio = 0;
        g.enchantAttackAddRatio = g.handDamageAddRatio = 0;
        // Neutral here is true: without the common attack, type 0 hits are halved.
        g.canCommonAttack = true;
        // Twenty levels of zero, so that the cases can write to talents 0 and 2 by index.
        g.battleTalentLevel.assign(20, 0);
    }
    // Enough draws that every one of the twenty spreads comes up.
    std::vector<int> draws(int base, int type, int element, bool self, int n = 600) {
        // With 600 draws over twenty equally likely spreads, the chance of missing a given one is
        // 0.95^600, about 4 in 10^14, so the exact minimum and maximum can be expected.
        std::vector<int> out;
        for (int i = 0; i < n; ++i) out.push_back(gc->countDamage(base, type, element, self));
        return out;
    }
};

// The lowest and highest damage of a hit (spreads 0.90 and 1.09) under each rule.
TEST_F(CountDamage, TheFormulaCase) {
    using SetUp = std::function<void(game::gameControl&)>;
    struct Case {
        const char* rule;
        int base, type, element;
        bool self;
        SetUp setUp;
        int lowest, highest;
    };
    const SetUp none = [](game::gameControl&) {};
    // Expected values are base x bonuses x spread, cut to an integer. Talent level 5 adds 25 %:
    // 125 x 0.90 = 112.5 gives 112, and 125 x 1.09 = 136.25 gives 136. Halving comes before the
    // spread: 7 / 2 = 3, then 2.7 gives 2 and 3.27 gives 3. Three doublings multiply to 8, hence
    // 720 and 872. The negative row is 10 x -0.37 = -3.7, spread to -3.33 and -4.03, so rounding
    // down would give -4 and -5 instead.
    const std::vector<Case> cases = {
        {"not the player's side: the base, no spread", 123, 0, 1, false,
         [](game::gameControl& g) { g.allDamageRatio = 5; }, 123, 123},
        {"untyped, no element, no bonus", 100, -1, -1, true, none, 90, 109},
        {"untyped ignores the type bonuses", 100, 7, -1, true,
         [](game::gameControl& g) { g.attackDamageAddRatio = g.enchantAttackAddRatio = g.handDamageAddRatio = 1; }, 90, 109},
        {"attack: both attack bonuses", 100, 0, -1, true,
         [](game::gameControl& g) { g.attackDamageAddRatio = g.attackDamageAddHandRatio = 0.5f; }, 180, 218},
        {"attack: talent 0", 100, 0, -1, true, [](game::gameControl& g) { g.battleTalentLevel[0] = 5; }, 112, 136},
        {"attack: halved in integer steps without the common attack", 7, 0, -1, true,
         [](game::gameControl& g) { g.canCommonAttack = false; }, 2, 3},
        {"enchant: its bonus", 100, 1, -1, true, [](game::gameControl& g) { g.enchantAttackAddRatio = 1; }, 180, 218},
        {"enchant: talent 2, not talent 0", 100, 1, -1, true,
         [](game::gameControl& g) { g.battleTalentLevel[2] = 5; g.battleTalentLevel[0] = 5; }, 112, 136},
        {"enchant is not halved without the common attack", 7, 1, -1, true,
         [](game::gameControl& g) { g.canCommonAttack = false; }, 6, 7},
        {"hand: its bonus", 100, 2, -1, true, [](game::gameControl& g) { g.handDamageAddRatio = 1; }, 180, 218},
        {"no element ignores the element bonuses", 100, -1, -1, true,
         [](game::gameControl& g) { g.elementDamageRatio = {5, 5, 5}; }, 90, 109},
        {"element 2 reads the third bonus", 100, -1, 2, true,
         [](game::gameControl& g) { g.elementDamageRatio = {0, 0, 1}; }, 180, 218},
        {"element 0 reads the first bonus", 100, -1, 0, true,
         [](game::gameControl& g) { g.elementDamageRatio = {1, 0, 0}; }, 180, 218},
        {"the global bonus", 100, -1, 1, true, [](game::gameControl& g) { g.allDamageRatio = 1; }, 180, 218},
        {"type, element and global bonuses multiply", 100, 2, 1, true,
         [](game::gameControl& g) { g.handDamageAddRatio = g.allDamageRatio = 1; g.elementDamageRatio = {0, 1, 0}; },
         720, 872},
        {"a negative product truncates toward zero", 10, -1, -1, true,
         [](game::gameControl& g) { g.allDamageRatio = -1.37f; }, -4, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        clearBonuses();
        c.setUp(*gc);
        const std::vector<int> d = draws(c.base, c.type, c.element, c.self);
        EXPECT_EQ(*std::min_element(d.begin(), d.end()), c.lowest);
        EXPECT_EQ(*std::max_element(d.begin(), d.end()), c.highest);
    }
}

// Twenty whole percents from -10 to +9, each call its own draw from the scene's random source.
// In single precision 1.06 is a hair below itself, so 100 at +6 % comes out 105, not 106.
TEST_F(CountDamage, TheSpreadTakesEveryWholePercentBelowTen) {
    clearBonuses();
    const std::vector<int> d = draws(100, -1, -1, true);
    std::set<int> seen(d.begin(), d.end());
    std::set<int> expected;
    for (int v = 90; v <= 109; ++v)
        if (v != 106) expected.insert(v);
    // Comparing whole sets catches a missing spread as well as a value outside the range.
    EXPECT_EQ(seen, expected);

    // The same seed, the same hits.
    scene().random().seed(99);
    const std::vector<int> first = draws(100, -1, -1, true, 50);
    scene().random().seed(99);
    // Vectors are compared, so the order of the hits has to repeat too, not just their values.
    EXPECT_EQ(draws(100, -1, -1, true, 50), first);
}

// The weathers strike with the health of enemy 0 at the wave; the endless mode keeps growing it
// past wave 20.
TEST_F(CountDamage, TheWaveHealthBaseFollowsTheWave) {
    const float soldier = static_cast<float>(hub->enemyConfig.at(0).bloodBase);
    auto ratio = [&](int wave) { return hub->waveConfig.at(wave).bloodRatio; };
    struct Case {
        int mode, wave;
        float expected;
    };
    // In mode 0 wave 21 still reads its own row; in mode 1 wave 30 stays on row 20 and gets an
    // extra term on top of the ratio.
    for (const Case c : {Case{0, 1, soldier * (ratio(1) + 1)}, Case{0, 3, soldier * (ratio(3) + 1)},
                         Case{0, 21, soldier * (ratio(21) + 1)}, Case{1, 20, soldier * (ratio(20) + 1)},
                         Case{1, 30, soldier * (ratio(20) + 1 + 1.99526f)}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", wave " << c.wave);
        gc->gameMode = c.mode;
        gc->waveNum = c.wave;
        // The tolerance is relative, 0.1 % of the expected health, so it fits small and large
        // waves alike.
        EXPECT_NEAR(gc->waveHealthBase(), c.expected, 1e-3f * c.expected);
    }
}

class WeatherStrikes : public PowersTest {
protected:
    int visualsNamed(const std::string& name) {
        int n = 0;
        // Nodes already marked for destruction are skipped, so a spent visual is not counted as a
        // new strike.
        for (const auto& child : bullets().children())
            if (child->name() == name && !child->destroyPending()) ++n;
        return n;
    }
};

// Rain strikes one enemy on screen with lightning every half second.
TEST_F(WeatherStrikes, RainStrikesOneEnemyOnScreen) {
    game::enemyObj& onScreen = enemyAt(6, 2);
    game::enemyObj& offScreen = enemyAt(40, 2);
    frames(13);  // a new enemy cannot be hurt for its first 0.2 s
    // Switched on only after the enemies can be hurt, so the very first strike, in the next frame,
    // already counts.
    gc->weatherNow[0] = true;
    frames(1);
    EXPECT_EQ(visualsNamed("Electric_16"), 1);
    EXPECT_FLOAT_EQ(gc->weatherRainDamageCount, 0.5f);
    EXPECT_LT(onScreen.bloodNow, onScreen.bloodMax);
    EXPECT_EQ(offScreen.bloodNow, offScreen.bloodMax);
}

// Wind burns every enemy on screen, from a zone the size of the field.
TEST_F(WeatherStrikes, WindBurnsEveryEnemyOnScreen) {
    // Two opposite corners and the centre, so a zone smaller than the field would miss at least
    // one of them.
    std::vector<game::enemyObj*> field = {&enemyAt(-16, 9), &enemyAt(16, -9), &enemyAt(0, 0)};
    game::enemyObj& offScreen = enemyAt(-40, 0);
    frames(13);
    gc->weatherNow[2] = true;
    frames(1);
    EXPECT_FLOAT_EQ(gc->weatherWindDamageCount, 0.5f);
    // Gives the zone time to land its hit, yet stays well short of the next strike at half a
    // second, so each enemy has taken a single one.
    frames(8);
    const int hit = field[0]->bloodMax - field[0]->bloodNow;
    // Wind starts from a fifth of the wave's health, in integer division.
    const int base = static_cast<int>(gc->waveHealthBase()) / 5;
    for (game::enemyObj* e : field) {
        // The bounds are the lowest and highest spread, widened by one point to absorb truncation.
        EXPECT_GE(e->bloodMax - e->bloodNow, static_cast<int>(0.9f * static_cast<float>(base)) - 1);
        EXPECT_LE(e->bloodMax - e->bloodNow, static_cast<int>(1.09f * static_cast<float>(base)) + 1);
    }
    // With a very small base the lower bound above could drop to zero or less and pass without
    // damage; this makes sure something was lost.
    EXPECT_GT(hit, 0);
    EXPECT_EQ(offScreen.bloodNow, offScreen.bloodMax);
}

}  // namespace
