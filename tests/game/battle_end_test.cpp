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
    // The value the end screen's run result shows in `row`, or "hidden".
    std::string result(const char* row) {
        eng::Node* r = gc->endDarkBack->find(std::string("runResult/") + row);
        if (!r) return "missing";
        if (!r->activeInHierarchy()) return "hidden";
        return r->child("value")->getComponent<eng::Label>()->text;
    }
    // `n` soldiers struck down the way a power strikes them, and one that ends by itself (a
    // passer-by leaving, a bomb going off: no kill).
    void strikeDown(int n) {
        std::vector<game::enemyObj*> field;
        for (int i = 0; i < n + 1; ++i) {
            gc->setAEnemy(0, {static_cast<float>(2 * i - n), 4, 0});
            field.push_back(gc->enemyNow.back().get());
            field.back()->moveSpeed = 0;
        }
        frames(13);  // a new enemy cannot be hurt for its first 0.2 s
        gc->enemyReSort();  // and only once it is known to be on the screen
        for (int i = 0; i < n; ++i) field[static_cast<std::size_t>(i)]->changeBlood(0, 1000000, -1, false);
        field.back()->goDie(true, false);
    }
    // Through the final boss's four last lines to the victory screen.
    void closeTheLastWords() {
        frames(80);  // three sweeps and a second
        for (int line = 0; line < 4; ++line) {
            ASSERT_TRUE(test::tap(*game, *sc->talkNode->child("next"), "the talk's next button"));
            frames(1);
        }
        frames(40);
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

// The end screen tells what the run earned: the wave it reached, the enemies struck down, the
// experience the profile got (with the difficulty's bonus, or none when an endless record
// keeps it), every coin earned (spent ones too) and, in the endless mode only, the record.
TEST_F(BattleEnd, TheEndScreenShowsWhatTheRunEarned) {
    struct Case {
        const char* what;
        int mode;
        bool win;
        int hard;
        int endlessBest;
        int wave, kills, exp, coins;
        const char* record;
        bool best;
    };
    const Case cases[] = {
        {"a story run lost", 0, false, 0, 0, 6, 3, 80, 150, "hidden", false},
        {"a story run won at difficulty 2", 0, true, 1, 0, 21, 2, 88, 150, "hidden", true},
        {"an endless record", 1, false, 0, 50, 9, 3, 0, 150, "80", true},
        {"an endless run under the record", 1, false, 0, 900, 9, 1, 80, 150, "900", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sc->hardSetNow = c.hard;
        sc->hardCompleteNow = -1;
        sc->endlessHigh = c.endlessBest;
        sc->expNum = 0;
        auto& battle = start(c.mode);
        battle.shuaNumCount = 0;
        battle.rewardEnemyNum = 0;
        frames(7);
        battle.waveNum = c.wave;
        strikeDown(c.kills);
        battle.changeCoin(1, 100);
        battle.changeCoin(1, 50);
        battle.changeCoin(0, 120);  // an ally hired: spent, still earned
        battle.expNum = 80;
        battle.gameEnd(c.win, nullptr);
        if (c.win)
            closeTheLastWords();
        else
            frames(61);
        ASSERT_TRUE(battle.endDarkBack->activeSelf());
        EXPECT_EQ(result("waves"), std::to_string(c.wave));
        EXPECT_EQ(result("kills"), std::to_string(c.kills));
        EXPECT_EQ(result("exp"), std::to_string(c.exp));
        EXPECT_EQ(sc->expNum, c.exp) << "the screen says what the profile got";
        EXPECT_EQ(result("coins"), std::to_string(c.coins));
        EXPECT_EQ(result("record"), c.record);
        EXPECT_EQ(battle.endDarkBack->child("best")->activeSelf(), c.best);
        scene().destroy(battle.node());
        hub->changePause(-999);
        frames(1);
    }
}

// A run left and resumed keeps the kills and the coins it had earned at its last announcement.
TEST_F(BattleEnd, AResumedRunKeepsItsKillsAndCoinsEarned) {
    auto& battle = start(0);
    battle.inBattle = false;
    battle.waveNum = 6;
    battle.runKills = 17;
    battle.runCoins = 420;
    battle.newWave();
    battle.exitGame();
    click(panel(), "exit");
    frames(31);
    sc->startGame();
    click(sc->UIParent.get(), "askNode/yes");
    frames(31);
    ASSERT_NE(battleNode(), nullptr);
    auto* resumed = battleNode()->getComponent<game::gameControl>();
    EXPECT_EQ(resumed->runKills, 17);
    EXPECT_EQ(resumed->runCoins, 420);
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
