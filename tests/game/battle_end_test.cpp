#include <gtest/gtest.h>

#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"
#include "support/taps.h"

namespace {

using test::BattleTest;

class BattleEnd : public BattleTest {
protected:
    eng::Node* panel() { return gc->UIParent->child("settingBattle"); }
    void click(eng::Node* root, const char* path) {
        ASSERT_NE(root, nullptr);
        eng::Node* n = root->find(path);
        ASSERT_NE(n, nullptr) << path;
        n->getComponent<eng::Button>()->onClick.invoke();
    }
    eng::Node* battleNode() {
        eng::Node* parent = scene().find("gameParent");
        for (const auto& c : parent->children())
            if (!c->destroyPending()) return c.get();
        return nullptr;
    }
};

// Leaving in wave 7 and resuming announces wave 7 again with what the run had then.
TEST_F(BattleEnd, ARunLeftThroughExitResumesAtTheSameAnnouncement) {
    auto& battle = start(0);
    battle.inBattle = false;
    battle.waveNum = 6;
    battle.coinNum = 321;
    battle.ringNum = 2;
    battle.handSkillPack = {{1001, 1}};
    statue().bloodNow = 123;
    battle.newWave();  // wave 7's announcement saves the run
    battle.coinNum = 999;  // spent after the save: not kept
    battle.exitGame();
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 0);
    click(panel(), "exit");
    frames(31);
    EXPECT_EQ(battleNode(), nullptr);
    EXPECT_TRUE(sc->node().activeSelf());
    EXPECT_TRUE(sc->UIParent->activeSelf());
    EXPECT_TRUE(game->store().load<bool>("haveSaveData"));

    sc->startGame();
    click(sc->UIParent.get(), "askNode/yes");
    frames(31);
    ASSERT_NE(battleNode(), nullptr);
    auto* resumed = battleNode()->getComponent<game::gameControl>();
    EXPECT_EQ(resumed->waveNum, 7);
    EXPECT_EQ(resumed->coinNum, 321);
    EXPECT_EQ(resumed->ringNum, 2);
    EXPECT_EQ(resumed->handSkillPack, (std::vector<std::array<int, 2>>{{1001, 1}}));
    EXPECT_EQ(resumed->statueNow->bloodNow, 123);
}

// A talk box open in the battle, the final boss's greeting here, goes with the battle when the
// player leaves by the way out: it would cover the home screen's start button.
TEST_F(BattleEnd, LeavingARunClosesItsOpenTalkBox) {
    auto& battle = start(0);
    battle.inBattle = false;
    battle.waveNum = 20;
    battle.newWave();
    battle.closeNewWaveTips();
    ASSERT_TRUE(sc->talkNode->activeSelf());
    ASSERT_TRUE(test::tap(*game, *battle.backButton, "the way out"));
    ASSERT_NE(panel(), nullptr);
    ASSERT_TRUE(test::tap(*game, *panel()->find("exit"), "exit"));
    frames(90);  // through the fade
    ASSERT_EQ(battleNode(), nullptr);
    EXPECT_FALSE(sc->talkNode->activeInHierarchy());
    EXPECT_TRUE(test::tap(*game, *sc->UIParent->child("startButton"), "the start button"));
    EXPECT_NE(sc->UIParent->child("askNode"), nullptr);  // the run left is offered first
}

TEST_F(BattleEnd, GivingUpIsADefeatThatPaysTheRunsExperience) {
    auto& battle = start(0);
    battle.expNum = 80;
    sc->expNum = 10;
    battle.exitGame();
    click(panel(), "giveUp");
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 1);
    EXPECT_FALSE(game->store().load<bool>("haveSaveData"));
    EXPECT_EQ(sc->expNum, 90);
    EXPECT_FALSE(battle.endDarkBack->activeSelf());
    frames(60);  // the defeat screen comes a second later
    EXPECT_TRUE(battle.endDarkBack->activeSelf());
    EXPECT_EQ(battle.endDarkBack->child("endText")->getComponent<eng::Label>()->text, hub->getLocalString("loseText"));
    click(battle.endDarkBack.get(), "backHome");
    frames(31);
    EXPECT_EQ(battleNode(), nullptr);
    EXPECT_TRUE(sc->node().activeSelf());
}

// An endless run that beats the record keeps it instead of paying its experience.
TEST_F(BattleEnd, EndlessRecordsAndExperience) {
    struct Case {
        int best;
        int recordAfter;
        int paid;
        bool bestShown;
    };
    for (const Case c : {Case{500, 800, 0, true}, Case{900, 900, 800, false}}) {
        SCOPED_TRACE(c.best);
        sc->endlessHigh = c.best;
        sc->expNum = 0;
        sc->hardSetNow = 0;
        auto& battle = start(1);
        battle.expNum = 800;
        battle.gameEnd(false, nullptr);
        EXPECT_EQ(sc->endlessHigh, c.recordAfter);
        EXPECT_EQ(sc->expNum, c.paid);
        frames(60);
        EXPECT_EQ(battle.endDarkBack->child("best")->activeSelf(), c.bestShown);
        scene().destroy(battle.node());
        frames(1);
    }
}

// A victory raises the difficulty record only when it beats it.
TEST_F(BattleEnd, VictoriesRaiseTheDifficultyRecord) {
    struct Case {
        int hard, record, recordAfter;
    };
    for (const Case c : {Case{3, 1, 3}, Case{1, 2, 2}}) {
        SCOPED_TRACE(c.hard);
        sc->hardSetNow = c.hard;
        sc->hardCompleteNow = c.record;
        auto& battle = start(0);
        battle.gameEnd(true, nullptr);
        EXPECT_EQ(sc->hardCompleteNow, c.recordAfter);
        if (c.recordAfter != c.record) {
            EXPECT_EQ(game->store().load<std::int32_t>("hardCompleteNow"), c.recordAfter);
        }
        scene().destroy(battle.node());
        hub->changePause(-999);
        frames(1);
    }
}

TEST_F(BattleEnd, TheSettingsPanelStoresOnlyWhatIsChanged) {
    auto& battle = start(0);
    sc->bgmVolume = 0.4f;
    battle.exitGame();
    auto* music = panel()->find("settingGroup/bgm")->getComponent<eng::Slider>();
    EXPECT_FLOAT_EQ(music->value(), 0.4f);
    EXPECT_FLOAT_EQ(game->store().load<float>("bgmVolume"), 1);  // opening stored nothing
    music->setValue(0.25f);
    EXPECT_FLOAT_EQ(sc->bgmVolume, 0.25f);
    EXPECT_FLOAT_EQ(game->store().load<float>("bgmVolume"), 0.25f);
    panel()->find("settingGroup/rockerGroup/rocker")->getComponent<eng::Toggle>()->setIsOn(true);
    EXPECT_TRUE(battle.controlParent->activeSelf());
    EXPECT_TRUE(battle.commonAttackWarningNode->activeSelf());
    click(panel(), "settingGroup/close");
    frames(1);
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 1);
}

}  // namespace
