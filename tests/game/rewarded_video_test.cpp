// The game's own rewarded video: one kept ready, shown over everything on unscaled time, paying
// only when watched to the end, and the stone button and the statue's revival that use it.
#include <gtest/gtest.h>

#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

class RewardedVideo : public BattleTest {
protected:
    int rewards = 0;
    eng::Node* video() { return sc->rewardAd.get(); }
    void watch() {
        sc->ShowExpressRewardAd([this] { ++rewards; });
    }
    void seconds(float s) { frames(static_cast<int>(s * 60) + 1); }
    // The tips shown on the common canvas, by their text.
    bool tipShown(const std::string& key) {
        const std::string text = hub->getLocalString(key);
        for (auto* label : scene().root().getComponentsInChildren<eng::Label>())
            if (label->text == text && label->node().activeInHierarchy()) return true;
        return false;
    }
};

TEST_F(RewardedVideo, WatchedToTheEndItPaysOnceAndTheNextOneIsReady) {
    ASSERT_NE(video(), nullptr) << "a video is made ready at start-up";
    EXPECT_FALSE(video()->activeSelf());
    watch();
    EXPECT_TRUE(video()->activeInHierarchy());
    seconds(game::startControl::kVideoSeconds - 0.5f);
    EXPECT_EQ(rewards, 0);
    seconds(0.6f);
    EXPECT_EQ(rewards, 1);
    ASSERT_NE(video(), nullptr);
    EXPECT_FALSE(video()->activeSelf()) << "the next video waits, hidden";
    seconds(game::startControl::kVideoSeconds + 1);
    EXPECT_EQ(rewards, 1);
    watch();
    EXPECT_TRUE(video()->activeInHierarchy());
    EXPECT_FALSE(tipShown("noAdv"));
}

TEST_F(RewardedVideo, ClosedEarlyItPaysNothing) {
    watch();
    seconds(2);
    video()->find("close")->getComponent<eng::Button>()->onClick.invoke();
    seconds(game::startControl::kVideoSeconds + 1);
    EXPECT_EQ(rewards, 0);
    EXPECT_FALSE(video()->activeSelf());
}

// The statue's revival is offered while the game stands still: the video still plays.
TEST_F(RewardedVideo, ItPlaysWhileTheGameIsPaused) {
    hub->changePause(1);
    watch();
    seconds(game::startControl::kVideoSeconds + 0.1f);
    EXPECT_EQ(rewards, 1);
    hub->changePause(-1);
}

TEST_F(RewardedVideo, WithoutAVideoItSaysSoAndMakesOneReady) {
    scene().destroy(*video());
    frames(1);
    ASSERT_EQ(video(), nullptr);
    watch();
    EXPECT_TRUE(tipShown("noAdv"));
    seconds(game::startControl::kVideoSeconds + 1);
    EXPECT_EQ(rewards, 0);
    EXPECT_NE(video(), nullptr);
}

// A fallen statue's revival: the video brings it back at full health and the battle goes on.
TEST_F(RewardedVideo, TheStatueRisesAfterTheVideo) {
    auto& battle = start(0);
    frames(7);
    statue().changeBlood(0, 100000, nullptr);
    EXPECT_FALSE(battle.inBattle);
    eng::Node* ask = battle.UIParent->child("askNode");
    ASSERT_NE(ask, nullptr);
    ask->find("yes")->getComponent<eng::Button>()->onClick.invoke();
    seconds(game::startControl::kVideoSeconds + 0.5f);
    EXPECT_TRUE(battle.inBattle);
    EXPECT_EQ(statue().bloodNow, statue().bloodMax);
    EXPECT_TRUE(sc->haveReborn);
}

}  // namespace

namespace {

TEST_F(RewardedVideo, TheGameStandsStillBehindTheVideo) {
    auto& battle = start(0);
    frames(7);
    watch();
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 0);
    seconds(game::startControl::kVideoSeconds + 0.1f);
    EXPECT_EQ(rewards, 1);
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 1);
    EXPECT_TRUE(battle.inBattle);
}

}  // namespace
