/*
 * Drives blessings, buffs and the flying pieces of a gain through a running battle and reads the
 * results off its fields and scene nodes. Each test takes its battle from quietBattle, changes it
 * by direct calls or button clicks, and steps it with frames() where a result needs time. Sixty
 * frames make one second, so frame counts can be held against buff durations.
 */
#include <gtest/gtest.h>

#include "engine/render/sprite_renderer.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

class Buffs : public BattleTest {
protected:
    game::gameControl& quietBattle(int mode = 0) {
        auto& battle = start(mode);
        // Both counts are zeroed before the first frame runs, so no spawn can disturb the test.
        battle.shuaNumCount = 0;
        battle.rewardEnemyNum = 0;
        frames(7);
        return battle;
    }
    // The tips on screen whose text is that of `key`.
    int tipsSaying(const char* key) {
        int n = 0;
        const std::string text = hub->getLocalString(key);
        for (const auto& c : hub->commonCanvas->children())
            if (eng::Node* t = c->find("text"))
                if (auto* label = t->getComponent<eng::Label>(); label && label->text == text) ++n;
        return n;
    }
    void click(eng::Node* n) {
        // A fatal assertion leaves only this helper: a missing button fails the test, but its
        // remaining lines still run.
        ASSERT_NE(n, nullptr);
        n->getComponent<eng::Button>()->onClick.invoke();
    }
};

TEST_F(Buffs, TheBlessingButtonsToggleTheirRowsOrSayThereIsNone) {
    auto& battle = quietBattle();
    battle.blessSkillPack.clear();
    battle.enemyBless.clear();
    eng::Node* enemyButton = battle.UIParent->child("enemyBlessButton");
    click(battle.blessPackButton.get());
    click(enemyButton);
    EXPECT_EQ(tipsSaying("noSelfBless"), 1);
    EXPECT_EQ(tipsSaying("noEnemyBless"), 1);
    EXPECT_TRUE(battle.selfBlessSkillParent->activeSelf()) << "an empty row is never toggled";

    battle.blessSkillPack = {{3001, 0}};
    battle.enemyBless = {4};
    // Both rows start active, so the first pair of clicks hides them and the second shows them
    // again.
    for (bool visible : {false, true}) {
        click(battle.blessPackButton.get());
        click(enemyButton);
        EXPECT_EQ(battle.selfBlessSkillParent->activeSelf(), visible);
        EXPECT_EQ(battle.enemyBlessSkillParent->activeSelf(), visible);
    }
}

TEST_F(Buffs, AnEnemyBlessingIsDrawnInOrderAndShownOnTheBar) {
    auto& battle = quietBattle(1);
    battle.enemyBless.clear();
    // Needs more than ten ids in the pool, or the erase and the front() below are undefined.
    battle.enemyBlessPool.erase(battle.enemyBlessPool.begin(), battle.enemyBlessPool.begin() + 10);
    const int last = battle.enemyBlessPool.front();
    battle.enemyGetBless();
    battle.enemyGetBless();
    EXPECT_EQ(battle.enemyBless, (std::vector<int>{last, 100})) << "endless mode goes on with id 100";
    frames(1);
    EXPECT_EQ(battle.enemyBlessSkillParent->childCount(), 2u);
    // With the pool emptied by hand a draw adds nothing, so the count stays at two.
    battle.enemyBlessPool.clear();
    battle.enemyGetBless();
    EXPECT_EQ(battle.enemyBless.size(), 2u);
}

// A timed buff whose time runs past a reset does not take its bonus a second time.
TEST_F(Buffs, ATimedBuffEndingAfterAResetLeavesTheFieldAlone) {
    auto& battle = quietBattle();
    battle.getABuff(3, 1, 0.2f);
    battle.getABuff(4, 1, 0.3f);
    battle.resetData();
    battle.getABuff(3, 0, 0.1f);  // a blessing's part, given after the reset
    // 70 frames outlast both one-second buffs. Had their ends still been subtracted, the fields
    // would read 0.1 - 0.2 = -0.1 and 0 - 0.3 = -0.3.
    frames(70);
    EXPECT_FLOAT_EQ(battle.statueDamageReduceRatio, 0.1f);
    EXPECT_FLOAT_EQ(battle.enchantAttackAddRatio, 0);
}

TEST_F(Buffs, TheResetTakesTheStatueBuffsLooksAway) {
    auto& battle = quietBattle();
    battle.getABuff(0, 30, 0);
    battle.getABuff(1, 0, 2);
    auto* sprite = statue().node().getComponentInChildren<eng::SpriteRenderer>(true);
    EXPECT_FLOAT_EQ(sprite->color.b, 0) << "invulnerable: yellow";
    EXPECT_TRUE(battle.energyArmorNode->activeSelf());
    // No frame has run since the buffs were given, so only the reset itself can clear their looks.
    battle.resetData();
    EXPECT_FLOAT_EQ(sprite->color.b, 1);
    EXPECT_FALSE(battle.energyArmorNode->activeSelf());
}

// Ten pieces fly up from below the screen; each one lands, sounds and calls back.
TEST_F(Buffs, AGainSendsTenPiecesToItsCounter) {
    auto& battle = quietBattle();
    eng::Node& parent = *battle.getEffectParent;
    const std::size_t before = parent.childCount();
    int calls = 0;
    battle.getEffect(1, [&calls] { ++calls; });
    ASSERT_EQ(parent.childCount(), before + 10);
    // New pieces are appended, so they start at index `before`.
    for (std::size_t i = before; i < parent.childCount(); ++i)
        EXPECT_LT(parent.child(i)->rect().anchoredPosition.y, -360 - 100 + 1) << "starts below the screen";
    frames(30);
    EXPECT_EQ(calls, 0);
    frames(30);
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(parent.childCount(), before);
}

}  // namespace
