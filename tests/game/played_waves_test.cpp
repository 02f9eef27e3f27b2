// Whole waves played through the real battle the way a player meets them: the player strikes
// down every enemy that comes on screen, closes what the game says, skips the skill choices,
// leaves the ally offer by its corner button and starts the next wave from its announcement.
// What these tests watch for is a run that can no longer go on: a wave that never ends, a
// verdict or reward that never comes, time left slowed or stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/units/enemy_obj.h"
#include "support/battle.h"

namespace {

using game::enemyObj;

constexpr int kFramesPerSecond = 60;

class PlayedWaves : public test::BattleTest {
protected:
    using Plan = std::function<void(game::gameControl&)>;

    // A story run that has come to the start of wave `wave`: wave 1 is played through, and
    // the run goes on as if the waves between had been won. `plan` fixes the run's plan
    // (challenges, blessings to come, bosses) before anything is played.
    game::gameControl& arriveAt(int wave, const Plan& plan = {}) {
        auto& battle = start(0);
        if (plan) plan(battle);
        EXPECT_TRUE(playUntilTheWaveEnds(120)) << "wave 1 never ended";
        battle.waveNum = wave - 1;
        leaveTheWaveEnd();
        startTheAnnouncedWave();
        EXPECT_EQ(battle.waveNum, wave);
        return battle;
    }

    // The player's blows: every enemy on screen that can be hurt takes a hit it cannot survive
    // (a shield takes one charge per hit, so a shielded unit falls over a few frames).
    void strikeEverything() {
        gc->enemyReSort();
        std::vector<eng::Handle<enemyObj>> listed;
        for (int i : gc->enemyDistanceSort)
            listed.push_back(gc->enemyNow[static_cast<std::size_t>(i)]);
        for (const auto& e : listed)
            if (e && e->activeState) e->changeBlood(0, 1'000'000);
    }
    // Blows for `seconds`, whatever the game says meanwhile.
    void strikeFor(float seconds) {
        for (int f = 0; f < static_cast<int>(seconds * kFramesPerSecond); ++f) {
            strikeEverything();
            frames(1);
        }
    }
    bool waveOver() const { return !gc->inBattle && gc->enemyNow.empty(); }
    // Plays on for at most `seconds` of game time, striking everything every frame or, for a
    // player whose blows come in volleys, every `volley` seconds; a passer-by's talk is read
    // and its reward skipped. True if the wave ended.
    bool playUntilTheWaveEnds(float seconds, float volley = 0) {
        const int every = std::max(1, static_cast<int>(volley * kFramesPerSecond));
        for (int f = 0; f < static_cast<int>(seconds * kFramesPerSecond); ++f) {
            if (waveOver()) return true;
            if (talkShown()) closeTalk();
            if (choice()) skipChoice();
            if (f % every == 0) strikeEverything();
            frames(1);
        }
        return waveOver();
    }

    eng::Node& talk() { return *sc->talkNode; }
    bool talkShown() { return talk().activeInHierarchy(); }
    std::string talkText() { return talk().child("des")->getComponent<eng::Label>()->text; }
    void closeTalk() {
        talk().child("next")->getComponent<eng::Button>()->onClick.invoke();
        frames(1);
    }
    // The skill choice on screen, if any.
    eng::Node* choice() const {
        for (const auto& c : gc->chooseSkillParent->children())
            if (!c->destroyPending()) return c.get();
        return nullptr;
    }
    void skipChoice() {
        choice()->find("jump")->getComponent<eng::Button>()->onClick.invoke();
        frames(1);
    }
    eng::Button* cornerButton() const {
        for (const auto& c : gc->npcParent->children())
            if (c->name() == "npcButton" && c->activeSelf() && !c->destroyPending())
                return c->getComponent<eng::Button>();
        return nullptr;
    }
    // Through what the wave's end brings: talks closed, choices skipped, then the ally
    // offer's corner button, which announces the next wave.
    void leaveTheWaveEnd() {
        for (int f = 0; f < 10 * kFramesPerSecond; ++f) {
            if (talkShown()) {
                closeTalk();
            } else if (choice()) {
                skipChoice();
            } else if (eng::Button* corner = cornerButton()) {
                corner->onClick.invoke();
                frames(1);
                return;
            } else {
                frames(1);
            }
        }
        ADD_FAILURE() << "the end of wave " << gc->waveNum << " never offered the next wave";
    }
    // The announcement's start button, and the greeting of an angel or the final boss.
    void startTheAnnouncedWave() {
        gc->newWaveTipsNode->child("startButton")->getComponent<eng::Button>()->onClick.invoke();
        frames(1);
        if (talkShown()) closeTalk();
    }
    // Leaves the run the way a new test needs it: nothing paused, the battle gone.
    void dropTheRun() {
        if (talkShown()) talk().setActive(false);
        hub->changePause(-999);
        scene().destroy(gc->node());
        frames(1);
    }
    float timeScale() { return scene().clock().timeScale(); }
    eng::Vec2 screenCentre(const eng::Node& n) {
        auto* canvas = n.getComponentInParent<eng::Canvas>();
        canvas->layout(game->input().screenSize());
        const eng::UiPlacement* at = canvas->placementOf(n);
        return at ? canvas->canvasToScreen(at->toCanvas.apply(at->rect.center())) : eng::Vec2{};
    }
    // A finger pressed on the node and lifted a frame later.
    void tap(const eng::Node& n) {
        const eng::Vec2 finger = screenCentre(n);
        game->input().pointerDown(finger);
        frames(1);
        game->input().pointerUp(finger);
        frames(1);
    }
};

// A race cleared before its time is judged with its wave: the verdict, the reward for winning,
// then the wave's own choice; the angel does not follow the run into the boss wave.
TEST_F(PlayedWaves, ARaceClearedEarlyIsJudgedWithItsWave) {
    for (int kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(::testing::Message() << "challenge " << kind);
        auto& battle = arriveAt(4, [kind](game::gameControl& b) {
            b.challenge[0] = kind;
            b.wave5Boss = 300;
        });
        // Within the race's 40 s: the last group comes 36 s into the wave at the latest.
        ASSERT_TRUE(playUntilTheWaveEnds(39)) << "the race wave never ended";
        ASSERT_TRUE(talkShown()) << "no verdict";
        EXPECT_EQ(talkText(), hub->getLocalString("angelWinTalk"));
        EXPECT_GT(battle.selfKillNum, battle.npcKillNum);
        EXPECT_FLOAT_EQ(battle.npcKillSkillCD, 0);
        EXPECT_FLOAT_EQ(timeScale(), 0) << "the game waits for the angel";
        closeTalk();
        ASSERT_NE(choice(), nullptr) << "the race's reward";
        skipChoice();
        ASSERT_NE(choice(), nullptr) << "the wave's own choice";
        skipChoice();
        EXPECT_EQ(choice(), nullptr);
        const int angelsKills = battle.npcKillNum;
        leaveTheWaveEnd();
        startTheAnnouncedWave();
        ASSERT_EQ(battle.waveNum, 5);
        ASSERT_EQ(battle.enemyNow.size(), 1u);
        const eng::Handle<enemyObj> boss = battle.enemyNow[0];
        frames(10 * kFramesPerSecond);  // the player holds back
        ASSERT_TRUE(boss);
        EXPECT_FALSE(boss->isDown()) << "the boss fell to no one's hand";
        EXPECT_EQ(battle.npcKillNum, angelsKills);
        EXPECT_FLOAT_EQ(timeScale(), 1);
        dropTheRun();
    }
}

// The blessing that gives soldiers a death flag is for the soldiers a wave sends, not for the
// flags they plant. A flag that had it planted a flag of its own when struck and was parked out
// of play, where its timer brought its bearer back, some 14,000 units from the statue.
TEST_F(PlayedWaves, AWaveOfFlagBearersEnds) {
    auto& battle = arriveAt(6, [](game::gameControl& b) { b.enemyBlessPool = {4}; });
    ASSERT_EQ(battle.enemyBless, std::vector<int>{4});
    // A volley every 3 s strikes a flag before its 5 s are up: its bearer falls with it.
    EXPECT_TRUE(playUntilTheWaveEnds(90, 3)) << "wave 6 never ended";
    for (const auto& e : battle.enemyNow) {
        if (e && !e->isDown()) {
            EXPECT_LT(e->node().position().xy().length(), 100)
                << "enemy " << e->id << " out of play";
        }
    }
}

// A boss back from its four flags, killed by a blow that is not the player's (the angel's sweep),
// takes its hidden flags with it, as the last flag struck would have taken the boss.
TEST_F(PlayedWaves, ABossKilledByTheAngelWhileItsFlagsAreHiddenEndsItsWave) {
    auto& battle = arriveAt(5, [](game::gameControl& b) { b.wave5Boss = 301; });
    ASSERT_EQ(battle.enemyNow.size(), 1u);
    const eng::Handle<enemyObj> boss = battle.enemyNow[0];
    for (int f = 0; f < 10 * kFramesPerSecond && boss->superFlag[0].get() == nullptr; ++f) {
        strikeEverything();
        frames(1);
    }
    ASSERT_EQ(boss->_playerState, enemyObj::PlayerState::dying)
        << "the boss never raised its flags";
    frames(11 * kFramesPerSecond);  // the flags' time runs out while the player holds back
    ASSERT_FALSE(boss->isDown()) << "the boss is back";
    for (const auto& flag : boss->superFlag) {
        ASSERT_TRUE(flag);
        EXPECT_FALSE(flag->node().activeSelf()) << "its flag hides";
    }
    battle.killAllEnemy(false, false);
    EXPECT_TRUE(playUntilTheWaveEnds(5)) << "the wave outlived its boss";
}

// A boss that falls while the battle stands still (here, a choice opened over the wave) leaves an
// empty field: the wave ends once the battle goes on, though no death was there to end it.
TEST_F(PlayedWaves, ABossThatFallsWhileTheBattleStandsStillEndsItsWaveWhenItGoesOn) {
    auto& battle = arriveAt(5, [](game::gameControl& b) { b.wave5Boss = 300; });
    ASSERT_EQ(battle.enemyNow.size(), 1u);
    const eng::Handle<enemyObj> boss = battle.enemyNow[0];
    for (int f = 0; f < 20 * kFramesPerSecond && !(boss->inScreen && boss->activeState); ++f) {
        battle.enemyReSort();
        frames(1);
    }
    battle.setChooseSkillNode(3, {});
    ASSERT_FALSE(battle.inBattle);
    boss->changeBlood(0, 1'000'000);
    ASSERT_TRUE(boss->isDead());
    frames(3 * kFramesPerSecond);  // its death plays out under the choice
    EXPECT_TRUE(choice());
    skipChoice();
    EXPECT_TRUE(playUntilTheWaveEnds(3)) << "the wave outlived its boss";
}

// Two talks at once (a passer-by's parting words, then the angel's as the next wave begins): the
// second waits for the first, and each one's closing action runs, its pause released with it.
TEST_F(PlayedWaves, ATalkThatComesWhileAnotherIsOpenWaitsItsTurn) {
    start(0);
    std::vector<std::string> closed;
    for (const char* who : {"first", "second"}) {
        hub->changePause(1);
        sc->showTalkNode("", who, who, true, [this, &closed, who] {
            closed.push_back(who);
            hub->changePause(-1);
        });
    }
    ASSERT_TRUE(talkShown());
    EXPECT_EQ(talkText(), "first");
    closeTalk();
    ASSERT_TRUE(talkShown()) << "the second talk comes after the first";
    EXPECT_EQ(talkText(), "second");
    closeTalk();
    EXPECT_FALSE(talkShown());
    EXPECT_EQ(closed, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(hub->pauseNum, 0);
}

// Leaving a run while the battle has something to say: the talk goes with the run. Its closing
// action opened the race's reward or a passer-by's on an ended run, pausing the game for good,
// and the home screen's fade then held at black.
TEST_F(PlayedWaves, LeavingARunDuringATalkComesHomeWithTimeRunning) {
    enum class Leave { giveUp, exit };
    struct Case {
        const char* name;
        std::function<void()> talkOpens;
        Leave leave;
    };
    auto verdictAtTheWavesEnd = [this] {
        arriveAt(4, [](game::gameControl& b) { b.challenge[0] = 1; });
        ASSERT_TRUE(playUntilTheWaveEnds(39));
    };
    auto verdictWhenTheRaceRunsOut = [this] {
        arriveAt(4, [](game::gameControl& b) { b.challenge[0] = 2; });
        strikeFor(3);
        ASSERT_GT(gc->selfKillNum, gc->npcKillNum);
        gc->challengeTimeCount = 0.25f;  // the race's last moments
        frames(16);
    };
    auto passerByTalks = [this] {
        start(0);
        frames(7);
        gc->setAEnemy(800, {-12, 0, 0});
        const eng::Handle<enemyObj> passer = gc->enemyNow.back();
        while (passer && !passer->isDown()) strikeFor(0.1f);
        frames(kFramesPerSecond + 1);  // it says its parting words after its fall
    };
    const Case cases[] = {
        {"the verdict of a race cleared early", verdictAtTheWavesEnd, Leave::giveUp},
        {"the verdict of a race run out", verdictWhenTheRaceRunsOut, Leave::giveUp},
        {"a passer-by's parting words", passerByTalks, Leave::giveUp},
        {"the verdict of a race cleared early", verdictAtTheWavesEnd, Leave::exit},
        {"a passer-by's parting words", passerByTalks, Leave::exit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.name << (c.leave == Leave::giveUp ? ", given up" : ", left"));
        if (talkShown()) closeTalk();  // the home screen's greeting after the last case
        c.talkOpens();
        ASSERT_TRUE(talkShown());
        ASSERT_FLOAT_EQ(timeScale(), 0);
        gc->backButton->getComponent<eng::Button>()->onClick.invoke();
        eng::Node* panel = gc->UIParent->child("settingBattle");
        ASSERT_NE(panel, nullptr);
        const eng::Handle<eng::Node> battle = gc->node().handle();
        panel->find(c.leave == Leave::giveUp ? "giveUp" : "exit")
            ->getComponent<eng::Button>()
            ->onClick.invoke();
        frames(kFramesPerSecond + 1);
        EXPECT_FALSE(talkShown()) << "the talk outlived the run";
        if (talkShown()) closeTalk();  // what is shown, a player presses
        if (c.leave == Leave::giveUp) {
            ASSERT_TRUE(battle);
            ASSERT_TRUE(gc->endDarkBack->activeSelf()) << "no end screen";
            gc->endDarkBack->child("backHome")->getComponent<eng::Button>()->onClick.invoke();
        }
        frames(2 * kFramesPerSecond);
        EXPECT_FALSE(battle) << "still in the battle";
        EXPECT_TRUE(sc->node().activeSelf()) << "not home";
        EXPECT_FALSE(hub->black->activeSelf()) << "the fade held at black";
        EXPECT_FLOAT_EQ(timeScale(), 1);
        if (battle) dropTheRun();
        hub->changePause(-999);
    }
}

// A card or tip held open by a long press slows the battle to a tenth; a skill choice that opens
// meanwhile redraws the bar under the finger, and the release that would end the slow-down was
// lost with the old set-up (or with the icon itself): the rest of the wave ran at a tenth.
TEST_F(PlayedWaves, AHeldCardLetsGoWhenAChoiceOpensMidWave) {
    struct Case {
        const char* widget;
        std::function<eng::Node*()> find;
    };
    const Case cases[] = {
        {"hand skill button", [this] { return gc->handSkillButtonNode[0].get(); }},
        {"statue skill button", [this] { return gc->statueSkillButtonNode[0].get(); }},
        {"blessing icon",
         [this] { return gc->selfBlessSkillParent->child(std::size_t{0})->child("icon"); }},
        {"enemy blessing icon",
         [this] { return gc->enemyBlessSkillParent->child(std::size_t{0})->child("icon"); }},
        {"weather button", [this] { return gc->weatherButton[0].get(); }},
        {"mission logo", [this] { return &gc->missionLogo->node(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        auto& battle = start(0, {{3001, 0}, {1001, 0}, {2001, 0}});
        battle.enemyBlessPool = {3};
        battle.enemyGetBless();
        frames(7);
        eng::Node* widget = c.find();
        ASSERT_NE(widget, nullptr);
        const eng::Vec2 finger = screenCentre(*widget);
        game->input().pointerDown(finger);
        frames(40);
        ASSERT_FLOAT_EQ(timeScale(), 0.1f) << "held: the game slows while the card shows";
        // A passer-by walks by and falls; its parting words bring a skill choice.
        battle.setAEnemy(800, {-12, 0, 0});
        const eng::Handle<enemyObj> passer = battle.enemyNow.back();
        for (int f = 0; f < 30 * kFramesPerSecond && passer && !passer->isDown(); ++f) {
            battle.enemyReSort();
            if (passer->activeState && passer->inScreen) passer->changeBlood(0, 1'000'000);
            frames(1);
        }
        for (int f = 0; f < 30 * kFramesPerSecond && !talkShown(); ++f) frames(1);
        ASSERT_TRUE(passer && passer->isDown()) << "the passer-by got away";
        ASSERT_TRUE(talkShown());
        closeTalk();
        ASSERT_NE(choice(), nullptr);
        game->input().pointerUp(finger);
        frames(1);
        skipChoice();
        EXPECT_FALSE(sc->skillTipsNode->activeSelf()) << "the card stays up";
        EXPECT_FALSE(battle.weatherTipsNode->activeSelf()) << "the weather tip stays up";
        EXPECT_FLOAT_EQ(timeScale(), 1) << "the wave goes on slowed";
        EXPECT_TRUE(battle.inBattle);
        dropTheRun();
    }
}

// A hand skill armed as its wave ends goes back to its place: its button drops, its hint goes,
// and nothing of it is left raised over the choice, the ally offer or the next wave.
TEST_F(PlayedWaves, AHandSkillArmedAsItsWaveEndsIsPutDown) {
    auto& battle = start(0, {{3001, 0}});
    eng::Node& button = *battle.handSkillButtonNode[0];
    eng::Node& back = *battle.handSkillButtonBack[0];
    frames(7);
    const float rest = button.rect().anchoredPosition.y;
    // The last enemy of the wave is on its way when the player arms the skill.
    for (int f = 0; f < 60 * kFramesPerSecond && !battle.haveSetFinal; ++f) {
        strikeEverything();
        frames(1);
    }
    ASSERT_TRUE(battle.haveSetFinal);
    tap(button);
    ASSERT_EQ(battle.useNow, 0) << "armed";
    ASSERT_TRUE(battle.handSkillTips->activeSelf());
    ASSERT_TRUE(playUntilTheWaveEnds(30));

    auto putDown = [&](const char* when) {
        EXPECT_EQ(battle.useNow, -1) << when;
        EXPECT_FLOAT_EQ(button.rect().anchoredPosition.y, rest) << when;
        EXPECT_FLOAT_EQ(back.rect().anchoredPosition.y, rest) << when;
        EXPECT_FALSE(battle.handSkillTips->activeSelf()) << when;
    };
    frames(15);
    ASSERT_NE(choice(), nullptr);
    putDown("behind the skill choice");
    skipChoice();
    for (int f = 0; f < 5 * kFramesPerSecond && !cornerButton(); ++f) frames(1);
    putDown("during the ally offer");
    leaveTheWaveEnd();
    startTheAnnouncedWave();
    frames(15);
    putDown("in the next wave");
    EXPECT_FLOAT_EQ(timeScale(), 1);
}

// The same when the run ends with a skill armed: the end screen shows the bar at rest.
TEST_F(PlayedWaves, AHandSkillArmedAsTheStatueFallsIsPutDown) {
    auto& battle = start(0, {{3001, 0}});
    eng::Node& button = *battle.handSkillButtonNode[0];
    frames(7);
    const float rest = button.rect().anchoredPosition.y;
    tap(button);
    ASSERT_EQ(battle.useNow, 0) << "armed";
    statue().changeBlood(0, 1'000'000, nullptr);
    eng::Node* ask = battle.UIParent->child("askNode");
    ASSERT_NE(ask, nullptr) << "no revival offered";
    ask->find("no")->getComponent<eng::Button>()->onClick.invoke();
    frames(kFramesPerSecond + 1);
    ASSERT_TRUE(battle.endDarkBack->activeSelf()) << "no end screen";
    EXPECT_EQ(battle.useNow, -1);
    EXPECT_FLOAT_EQ(button.rect().anchoredPosition.y, rest);
    EXPECT_FALSE(battle.handSkillTips->activeSelf());
    EXPECT_FLOAT_EQ(timeScale(), 1);
}

}  // namespace
