#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/rig/rig.h"
#include "engine/ui/label.h"
#include "game/battle/cloud.h"
#include "game/battle/icon_control.h"
#include "game/home/walker_pairs.h"
#include "game/units/run_npc_control.h"
#include "support/battle.h"

namespace {

using game::runNPCControl;

// The home scene of a returning player, its walkers under "startGame/runNPCContainer".
class Walkers : public test::BattleTest {
protected:
    eng::Node& container() { return *sc->runNPCContainer.get(); }
    eng::Node& bubbles() { return *sc->runNPCBubbleContainer.get(); }
    std::vector<runNPCControl*> walkers() {
        std::vector<runNPCControl*> all;
        for (const auto& child : container().children())
            if (auto* w = child->getComponent<runNPCControl>(); w && !child->destroyPending()) all.push_back(w);
        return all;
    }
    void clearAndFreeze() {
        game::clearWalkers(*sc);
        sc->setRunGroupCount = -1000;  // no new pair while a test watches one
        frames(1);
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s * 60))); }
    std::string bubbleText(runNPCControl& w) {
        eng::Node* des = w.bubbleNode() ? w.bubbleNode()->find("des") : nullptr;
        auto* label = des ? des->getComponent<eng::Label>() : nullptr;
        return label ? label->text : "";
    }
};

// Every figure a pair can draw exists, and a boss always brings its escorts behind it.
TEST_F(Walkers, EveryPairIsAChaseOfTheStrongerSide) {
    int bosses = 0, strongPairs = 0, weakPairs = 0;
    for (std::uint32_t seed = 1; seed <= 80; ++seed) {
        SCOPED_TRACE(seed);
        clearAndFreeze();
        eng::Rng random(seed);
        game::createWalkerPair(*sc, random);
        std::vector<runNPCControl*> all = walkers();
        ASSERT_GE(all.size(), 2u);
        runNPCControl* own = nullptr;
        runNPCControl* enemy = nullptr;
        std::vector<runNPCControl*> escorts;
        for (runNPCControl* w : all) {
            if (!w->isCaptain()) escorts.push_back(w);
            else if (w->isSelf()) own = w;
            else enemy = w;
        }
        ASSERT_NE(own, nullptr);
        ASSERT_NE(enemy, nullptr);
        const bool strongPair = enemy->isStrong();
        (strongPair ? strongPairs : weakPairs)++;
        EXPECT_NE(own->isStrong(), enemy->isStrong());  // one chases, one flees
        EXPECT_EQ(own->group(), enemy->group());
        EXPECT_TRUE(strongPair ? own->group() >= 100 && own->group() < 110 : own->group() >= 0 && own->group() < 10);

        // The chaser starts further out than the one it chases, both on the same side and height.
        const eng::Vec3 chaser = (strongPair ? enemy : own)->node().position();
        const eng::Vec3 prey = (strongPair ? own : enemy)->node().position();
        EXPECT_GT(std::abs(chaser.x), std::abs(prey.x));
        EXPECT_GT(chaser.x * prey.x, 0);
        EXPECT_EQ(chaser.y, prey.y);
        EXPECT_GE(std::abs(prey.x), runNPCControl::kExitX);  // out of sight at the start

        // Sizes, and the turn of those who run to the right.
        const bool onLeft = prey.x < 0;
        EXPECT_FLOAT_EQ(own->node().localScale().x, onLeft ? -1.3f : 1.3f);
        EXPECT_FLOAT_EQ(enemy->node().localScale().y, strongPair ? 1.8f : 1.0f);
        EXPECT_EQ(enemy->node().localScale().x < 0, onLeft);

        const bool boss = enemy->node().name().find("boss") != std::string::npos;
        bosses += boss;
        if (boss) {
            EXPECT_GE(escorts.size(), 1u);
            EXPECT_LE(escorts.size(), 8u);
        } else {
            EXPECT_TRUE(escorts.empty());
        }
        for (runNPCControl* e : escorts) {
            EXPECT_FALSE(e->isSelf());
            EXPECT_TRUE(e->isStrong());
            EXPECT_GT(std::abs(e->node().position().x), std::abs(chaser.x));  // behind the boss
        }
    }
    EXPECT_GT(bosses, 0);
    EXPECT_GT(strongPairs, 0);
    EXPECT_GT(weakPairs, 0);
}

TEST_F(Walkers, EveryNamedFigureHasItsTemplate) {
    for (const auto* list : {&game::selfNPCPrefab, &game::enemyWeakNPCPrefab, &game::enemyStrongNPCPrefab,
                             &game::walkerEscortPrefab})
        for (const std::string& name : *list) {
            auto prefab = hub->loadResource("Rigmo/Rigmo_Units/" + name);
            ASSERT_TRUE(prefab) << name;
        }
    EXPECT_EQ(game::selfNPCPrefab.size(), 15u);
    EXPECT_EQ(game::enemyWeakNPCPrefab.size(), 21u);
    EXPECT_EQ(game::enemyStrongNPCPrefab.size(), 22u);
}

// A weak pair: the own figure chases and speaks first; the enemy answers a second later; each
// bubble shrinks away, and both walkers leave with their bubbles at the far edge.
TEST_F(Walkers, TheChaserSpeaksFirstAndBothLeaveAtTheFarEdge) {
    clearAndFreeze();
    std::uint32_t seed = 1;
    runNPCControl* own = nullptr;
    runNPCControl* enemy = nullptr;
    for (;; ++seed) {  // the first seed that draws a weak pair
        clearAndFreeze();
        eng::Rng random(seed);
        game::createWalkerPair(*sc, random);
        for (runNPCControl* w : walkers()) (w->isSelf() ? own : enemy) = w;
        if (own && own->isStrong()) break;
        own = enemy = nullptr;
    }
    eng::Handle<eng::Node> ownNode = own->node().handle();
    eng::Handle<eng::Node> enemyNode = enemy->node().handle();
    const std::string chaserLine = hub->getLocalString("runNPCTalkBubbleStrong" + std::to_string(own->group()));
    const std::string fleeingLine = hub->getLocalString("runNPCTalkBubbleWeak" + std::to_string(own->group()));

    seconds(2.9f);
    EXPECT_EQ(own->bubbleNode(), nullptr);
    seconds(0.2f);
    ASSERT_NE(own->bubbleNode(), nullptr);
    EXPECT_EQ(bubbleText(*own), chaserLine);
    EXPECT_EQ(own->bubbleNode()->parent(), &bubbles());
    EXPECT_EQ(enemy->bubbleNode(), nullptr);
    seconds(1.0f);
    ASSERT_NE(enemy->bubbleNode(), nullptr);
    EXPECT_EQ(bubbleText(*enemy), fleeingLine);

    // The chaser's bubble shrinks 2.5 s after its line, the fleeing one's 1.5 s after: together.
    seconds(1.3f);
    EXPECT_NE(own->destroyCount, -1);
    EXPECT_NE(enemy->destroyCount, -1);
    seconds(0.3f);
    EXPECT_EQ(own->destroyCount, -1);
    EXPECT_EQ(enemy->destroyCount, -1);
    seconds(0.4f);
    EXPECT_FLOAT_EQ(enemy->bubbleNode()->localScale().y, 0);
    EXPECT_FLOAT_EQ(own->bubbleNode()->localScale().y, 0);

    eng::Handle<eng::Node> ownBubble = own->bubbleNode()->handle();
    seconds(10);
    EXPECT_FALSE(ownNode);
    EXPECT_FALSE(enemyNode);
    EXPECT_FALSE(ownBubble);
    EXPECT_EQ(bubbles().childCount(), 0u);
}

TEST_F(Walkers, EscortsNeverSpeakAndAWalkerAtTheMiddleHeadsRight) {
    clearAndFreeze();
    eng::Node* n = hub->setAObject(hub->loadResource("Rigmo/Rigmo_Units/axe"), container(), {0, -2});
    auto& escort = n->addComponent<runNPCControl>();
    escort.initNPC(false, true, sc, 0, false);
    EXPECT_EQ(escort.goal().x, runNPCControl::kExitX);
    // It crosses and leaves within the five seconds: look at it only while it is there.
    const eng::Handle<eng::Node> walker = n->handle();
    float lastX = 0;
    for (int step = 0; step < 10 && walker; ++step) {
        EXPECT_EQ(escort.bubbleNode(), nullptr);
        EXPECT_EQ(escort.talkCount, 0);
        lastX = n->position().x;
        seconds(0.5f);
    }
    EXPECT_GT(lastX, 0);
    EXPECT_EQ(bubbles().childCount(), 0u);
}

// The first pair runs on the home screen's first frame, the next five seconds later; a battle
// clears them and no pair runs while it lasts.
TEST_F(Walkers, PairsComeEveryFiveSecondsAndNeverDuringABattle) {
    game::clearWalkers(*sc);
    sc->setRunGroupCount = 5;
    frames(1);
    const std::size_t first = walkers().size();
    EXPECT_GE(first, 2u);
    seconds(4.9f);
    EXPECT_EQ(walkers().size(), first);
    seconds(0.2f);
    EXPECT_GT(walkers().size(), first);
    seconds(3);  // a line or two is in the air

    start(0);
    frames(1);
    EXPECT_EQ(container().childCount(), 0u);
    EXPECT_EQ(bubbles().childCount(), 0u);
    seconds(6);
    EXPECT_EQ(container().childCount(), 0u);
}

// A cloud swings between its start and a point 0.2 units per second of its leg away; it
// stands still while the game is paused.
TEST_F(Walkers, CloudsDriftBackAndForthAndWaitOutAPause) {
    eng::Node* sky = scene().find("startGame/sky");
    ASSERT_NE(sky, nullptr);
    ASSERT_GT(sky->childCount(), 0u);
    std::set<float> heights;
    for (const auto& c : sky->children()) {
        auto* cl = c->getComponent<game::cloud>();
        ASSERT_NE(cl, nullptr);
        EXPECT_GE(c->position().y, 3.55f);
        EXPECT_LT(c->position().y, 5.25f);
        EXPECT_GE(cl->randomTime, 5.0f);
        EXPECT_LT(cl->randomTime, 8.0f);
        heights.insert(c->position().y);
    }
    EXPECT_GT(heights.size(), 1u);

    eng::Node& one = *sky->child(std::size_t{0});
    auto& cl = *one.getComponent<game::cloud>();
    const float x0 = one.position().x;
    const float sign = cl.side ? 1.0f : -1.0f;
    const float leg = cl.randomTime;
    float furthest = 0;
    for (int i = 0; i < static_cast<int>(leg * 2 * 60) + 30; ++i) {
        frames(1);
        furthest = std::max(furthest, sign * (one.position().x - x0));
        EXPECT_GE(sign * (one.position().x - x0), -0.02f);
    }
    EXPECT_NEAR(furthest, 0.2f * leg, 0.03f);

    hub->changePause(1);
    const float held = one.position().x;
    seconds(2);
    EXPECT_EQ(one.position().x, held);
    hub->changePause(-1);
}

TEST_F(Walkers, RunningIconsAndWalkersPlayTheirRunningState) {
    int icons = 0;
    for (const auto& child : scene().find("startGame")->children())
        if (child->getComponent<game::iconControl>()) {
            ++icons;
            EXPECT_EQ(child->getComponent<eng::Rig>()->state(), "run");
        }
    EXPECT_EQ(icons, 2);
    frames(1);
    for (runNPCControl* w : walkers())
        for (eng::Rig* rig : w->node().getComponentsInChildren<eng::Rig>(true)) EXPECT_EQ(rig->state(), "run");
}

}  // namespace
