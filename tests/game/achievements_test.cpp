/*
 * Checks how reports turn into reached goals, running counters and paid rewards. A test first
 * calls goals(), which replaces the goal table and zeroes states and counters, then reports
 * through checkAchieve(kind, factor). The result is read from achieveState: 0 is open, 1 is
 * reached with the reward waiting, 2 is collected. The last test goes on from a report to the list
 * on the home screen, presses the waiting entry and reads the payout.
 */
#include <gtest/gtest.h>

#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

// Reports against a table of our own goals, through the real home controller and save.
class Achievements : public BattleTest {
protected:
    void goals(std::vector<std::vector<int>> effects) {
        hub->achieveConfig.clear();
        sc->achieveState.clear();
        for (std::size_t i = 0; i < effects.size(); ++i) {
            game::achieveMeta m;
            m.id = static_cast<int>(i);
            m.effect = effects[i];
            // Rewards differ by index, so a payout shows which goal paid: goal 0 gives 10 of
            // reward kind 0, goal 1 gives 20 of kind 1.
            m.reward = {static_cast<int>(i % 2), 10 * static_cast<int>(i + 1)};
            hub->achieveConfig[m.id] = m;
            sc->achieveState[m.id] = 0;
        }
        sc->numCount.assign(8, 0);
    }
};

TEST_F(Achievements, ReportsReachGoalsByTheirKind) {
    struct Case {
        const char* what;
        std::vector<int> effect;
        int kind;
        std::vector<int> factor;
        bool reached;
    };
    const Case cases[] = {
        {"endless experience must beat it", {2, 3000}, 2, {3000}, false},
        {"endless experience beats it", {2, 3000}, 2, {3001}, true},
        {"a race won with just the kills", {6, 1, 20}, 6, {1, 20}, false},
        {"a race won with one more", {6, 1, 20}, 6, {1, 21}, true},
        {"a race of another kind", {6, 1, 20}, 6, {2, 99}, false},
        {"a victory above the level", {1, 2}, 1, {5}, true},
        {"that boss", {0, 3}, 0, {3}, true},
        {"another boss", {0, 3}, 0, {4}, false},
        {"a report of another kind", {4}, 5, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        goals({c.effect});
        EXPECT_EQ(sc->checkAchieve(c.kind, c.factor), c.reached);
        EXPECT_EQ(sc->achieveState[0], c.reached ? 1 : 0);
        EXPECT_FALSE(sc->checkAchieve(c.kind, c.factor));  // never reached twice
    }
}

// Counters add up across reports, and across runs through the save.
TEST_F(Achievements, CountersAddUpUntilTheGoal) {
    // Both goals watch counter 7. The report of 2000 is added once for each: the first goal sees
    // 2000 of 5000 and stays open, the second sees 4000 and is reached.
    goals({{3, 7, 5000}, {3, 7, 100}});
    EXPECT_TRUE(sc->checkAchieve(3, {7, 2000}));  // the smaller goal of the same counter
    EXPECT_EQ(sc->numCount[7], 4000);             // two records on one counter add twice
    EXPECT_EQ(sc->achieveState[0], 0);
    // Each record adds, then compares: the first one sees 4000 + 1000.
    EXPECT_TRUE(sc->checkAchieve(3, {7, 1000}));
    EXPECT_EQ(sc->achieveState[0], 1);
    // The goal already reached still adds its share: 5000 after the first record, 6000 after the
    // second.
    EXPECT_EQ(game->store().load<eng::IntArray>("numCount").values[7], 6000);
}

TEST_F(Achievements, CollectingPaysTheRewardAndClearsTheRedDot) {
    // Just goal 0 is reported below, so the list holds one waiting entry and one that cannot be
    // pressed.
    goals({{4}, {5}});
    sc->stoneNum = 0;
    sc->expNum = 0;
    sc->hardSetNow = 2;  // rewards never get the difficulty's bonus
    sc->checkAchieve(4, {});
    sc->checkAchieveRed();
    EXPECT_TRUE(sc->achieveRed->activeSelf());
    sc->UIParent->setActive(true);
    sc->showAchieve();
    eng::Node* content = sc->UIParent->find("achieveNode/panel/list/viewport/content");
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(content->childCount(), 2u);
    eng::Node* waiting = content->child(std::size_t{0});  // rewards waiting come first
    EXPECT_EQ(waiting->getComponent<eng::Image>()->color, (eng::Color{0.75686276f, 1, 0.3529412f, 1}));
    EXPECT_FALSE(content->child(std::size_t{1})->getComponent<eng::Button>()->interactable);
    waiting->getComponent<eng::Button>()->onClick.invoke();
    EXPECT_EQ(sc->stoneNum, 10);
    EXPECT_EQ(sc->achieveState[0], 2);
    EXPECT_FALSE(sc->achieveRed->activeSelf());
    eng::Node* popup = sc->UIParent->child("getNode");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->find("goods/stoneNum")->getComponent<eng::Label>()->text, "x10");
}

}  // namespace
