#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/bot/autoplay.h"
#include "app/bot/invariants.h"
#include "app/bot/simulator.h"
#include "app/bot/screen_view.h"
#include "app/replay.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/units/enemy_obj.h"
#include "support/battle.h"
#include "support/temp_dir.h"

namespace {

using test::BattleTest;

class BotRules : public BattleTest {
public:
    // The table of broken rules reaches into the battle.
    using BattleTest::gc;
    using BattleTest::hub;

protected:
    bot::ScreenView look() {
        bot::ScreenReader reader(scene(), *scene().service<eng::EventSystem>());
        return reader.read(game->input().screenSize());
    }
    // Frames with the rules checked after each, until one breaks or the frames run out.
    std::string playChecked(bot::Invariants& rules, int n) {
        for (int i = 0; i < n && !rules.failed(); ++i) {
            frames(1);
            rules.check(look(), false);
        }
        return rules.failure();
    }
};

// Each rule, broken on purpose in a real battle, ends the run with a message that says what.
struct BrokenRule {
    const char* rule;
    std::function<void(BotRules&, bot::InvariantLimits&)> breakIt;
    const char* says;
};

class EachRule : public BotRules, public ::testing::WithParamInterface<BrokenRule> {};

TEST_P(EachRule, BrokenOnPurposeItIsReported) {
    start(0);
    frames(30);
    {
        bot::Invariants rules(*game);
        ASSERT_EQ(playChecked(rules, 30), "") << "the battle keeps every rule before it is broken";
    }
    bot::Invariants rules(*game);
    GetParam().breakIt(*this, rules.limits());
    EXPECT_NE(playChecked(rules, 300).find(GetParam().says), std::string::npos) << rules.failure();
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EachRule,
    ::testing::Values(
        BrokenRule{"TimeStuckSlow", [](BotRules& t, bot::InvariantLimits&) { t.hub->changePause(0.9f); },
                   "with nothing open that pauses it"},
        BrokenRule{"ASoldierFarAway",
                   [](BotRules& t, bot::InvariantLimits&) {
                       for (const auto& e : t.gc->enemyNow)
                           if (e) e->node().setPosition({500, 0, 0});
                   },
                   "far off the field"},
        BrokenRule{"AnErrorLogged", [](BotRules&, bot::InvariantLimits&) { eng::log::error("a fault on purpose"); },
                   "an error was logged: a fault on purpose"},
        BrokenRule{"ARawTextKey",
                   [](BotRules& t, bot::InvariantLimits&) {
                       t.gc->UIParent->find("topBar/waveBox/waveText")->getComponent<eng::Label>()->setText(
                           "waveTitle12");
                   },
                   "a text key is shown as it is: \"waveTitle12\""},
        BrokenRule{"TooManyNodes", [](BotRules&, bot::InvariantLimits& l) { l.nodeBound = 100; }, "nodes are alive"},
        BrokenRule{"AWaveThatNeverEnds", [](BotRules&, bot::InvariantLimits& l) { l.waveSeconds = 2; }, "has lasted"},
        BrokenRule{"APanelWithNothingToPress",
                   [](BotRules& t, bot::InvariantLimits& l) {
                       l.modalGraceFrames = 10;
                       eng::Node* ask = t.hub->setAAsk(*t.gc->UIParent, "advDead", {"yes", "no"}, {});
                       ASSERT_NE(ask, nullptr);
                       for (auto* b : ask->getComponentsInChildren<eng::Button>()) b->interactable = false;
                   },
                   "with nothing on it to press"}),
    [](const ::testing::TestParamInfo<BrokenRule>& info) { return std::string(info.param.rule); });

// The bot plays a story battle through its input alone: it fights, the waves go by, and every
// rule holds.
TEST_F(BotRules, TheBotFightsTheFirstWavesThroughTheInputAlone) {
    start(0);
    bot::Autoplay player(*game, {}, 11);
    for (int i = 0; i < 60 * 120 && !player.failed() && gc->waveNum < 4; ++i) frames(1);
    EXPECT_EQ(player.failure(), "");
    EXPECT_GE(gc->waveNum, 4) << "the bot got through the first waves in two minutes";
    EXPECT_GT(gc->expNum, 0) << "soldiers fell to the bot's attacks";
}

// The bot's record of a run's end, won or lost, as its end screen shows it (by then the statue
// itself is gone, so it cannot be asked).
class RunEnds : public BotRules, public ::testing::WithParamInterface<bool> {};

TEST_P(RunEnds, TheRunIsRecordedAsItsEndScreenShows) {
    const bool win = GetParam();
    start(0);
    bot::Autoplay player(*game, {}, 11);
    frames(2);
    gc->waveNum = 21;
    gc->gameEnd(win, nullptr);
    for (int i = 0; i < 60 * 60 && !player.current().ended && player.runs().empty(); ++i) frames(1);
    const bot::RunRecord& run = player.runs().empty() ? player.current() : player.runs().back();
    ASSERT_TRUE(run.ended) << "the end screen came";
    EXPECT_EQ(run.won, win);
}

INSTANTIATE_TEST_SUITE_P(WonAndLost, RunEnds, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Won" : "Lost"; });

// After wave 3, with coins to spare, the bot buys from the allies' offer, and its record tells
// the figures that served it from those it was only shown.
TEST_F(BotRules, TheRunRecordsTheAlliesItBought) {
    auto& battle = start(0);
    battle.closeNewWaveTips();
    battle.changeCoin(1, 100000);
    battle.statueNow->bloodNow -= 10;  // something for the healers to mend
    battle.waveNum = 3;
    battle.endWave();
    bot::Autoplay player(*game, {}, 11);
    for (int i = 0; i < 60 * 30 && player.current().alliesBought.empty() && !player.failed(); ++i) frames(1);
    EXPECT_EQ(player.failure(), "");
    const bot::RunRecord& run = player.current();
    ASSERT_FALSE(run.alliesBought.empty()) << "an ally was bought within half a minute";
    for (int id : run.alliesBought)
        EXPECT_NE(std::find(run.alliesOffered.begin(), run.alliesOffered.end(), id), run.alliesOffered.end())
            << "ally " << id << " was bought without being offered";
}

// With the stick, the bot switches it on in the battle's settings and fights the first waves
// holding it toward the soldiers while a second finger taps the attack button.
TEST_F(BotRules, TheBotSwitchesTheStickOnAndFightsWithIt) {
    start(0);
    bot::AutoplaySettings settings;
    settings.knobs.useStick = true;
    bot::Autoplay player(*game, settings, 11);
    for (int i = 0; i < 60 * 120 && !player.failed() && gc->waveNum < 3; ++i) frames(1);
    EXPECT_EQ(player.failure(), "");
    EXPECT_TRUE(game->store().tryLoad<bool>("showRocker").value_or(false));
    EXPECT_GE(gc->waveNum, 3);
    EXPECT_GT(gc->expNum, 0) << "soldiers fell to the attacks aimed with the stick";
}

// What the bot sees of the field: a rider down and waiting for the others to bring it back is no
// target; an elite or boss, which carries a name, is marked; a plain soldier is neither; anything
// whose bar holds any health at all stands.
TEST_F(BotRules, TheBotsLookLeavesADownedRiderOutAndMarksNamedSoldiers) {
    auto& battle = clearedBattle();
    battle.setAEnemy(307, {-6, 5, 0});
    battle.setAEnemy(308, {6, 5, 0});
    battle.setAEnemy(0, {0, 8, 0});
    battle.setAEnemy(306, {-3, 1, 0});  // the boss of wave 15, drawn taller than half the screen
    battle.setAEnemy(900, {5, 0, 0});   // a flag, unnamed
    const auto down = battle.enemyNow[0], standing = battle.enemyNow[1], plain = battle.enemyNow[2];
    const auto boss = battle.enemyNow[3], flag = battle.enemyNow[4];
    for (int f = 0; f < 120 && !(down->inScreen && down->activeState); ++f) {
        battle.enemyReSort();
        frames(1);
    }
    down->changeBlood(0, 100'000'000);
    ASSERT_EQ(down->_playerState, game::enemyObj::PlayerState::dying) << "the rider is down, not dead";
    // One health left of a boss's worth: the bar looks empty, but the rider still fights (a run
    // once stood for good before a boss the bot took for down).
    for (const auto& fighter : {standing, boss}) {
        fighter->bloodMax = 28'800;
        fighter->changeBlood(5, 13);
    }
    // A boss's flag struck down to 2 of its 2,142: its bar shows nothing, yet it stands, and its
    // wave waits for it (a run once went round its boss for 900 s while the bot left it be).
    flag->bloodMax = 2'142;
    flag->changeBlood(5, 2);
    frames(1);

    const bot::ScreenView view = look();
    const auto* camera = scene().service<eng::Camera>();
    auto seen = [&](const std::vector<eng::Vec2>& points, const game::enemyObj& e) {
        const eng::Vec3 w = e.node().position();
        const eng::Vec2 at = camera->worldToScreen({w.x, w.y, 0}, view.screen).xy();
        return std::any_of(points.begin(), points.end(), [&](eng::Vec2 p) { return (p - at).length() < 1; });
    };
    EXPECT_FALSE(seen(view.enemies, *down));
    EXPECT_TRUE(seen(view.enemies, *standing));
    EXPECT_TRUE(seen(view.marked, *standing));
    EXPECT_TRUE(seen(view.enemies, *plain));
    EXPECT_FALSE(seen(view.marked, *plain));
    EXPECT_TRUE(seen(view.marked, *boss)) << "a tall boss's name, far over its feet, is still its own";
    EXPECT_TRUE(seen(view.enemies, *flag)) << "a flag with a sliver of health is no fallen rider";
    EXPECT_FALSE(seen(view.marked, *flag));
}

// A grown troll thrown back below the statue stands with its feet past the screen's bottom edge
// while its body fills the lower field: a player sees it and taps its body. A run once stood for
// 900 s before such a troll, regenerating, while the bot looked only at feet. A soldier wholly
// off the screen is still not seen.
TEST_F(BotRules, TheBotSeesABigSoldierWhoseFeetArePastTheBottomEdge) {
    auto& battle = clearedBattle();
    battle.setAEnemy(208, {-5, -16, 0});
    battle.setAEnemy(0, {6, -40, 0});
    const auto troll = battle.enemyNow[0], hidden = battle.enemyNow[1];
    troll->node().setLocalScale({3, 3, 1});
    frames(1);
    troll->node().setPosition({-5, -16, 0});
    hidden->node().setPosition({6, -40, 0});
    frames(1);

    const bot::ScreenView view = look();
    const auto* camera = scene().service<eng::Camera>();
    const eng::Vec3 feet = troll->node().position();
    const eng::Vec2 feetOnScreen = camera->worldToScreen({feet.x, feet.y, 0}, view.screen).xy();
    ASSERT_LT(feetOnScreen.y, 0) << "the troll's feet must be below the screen for this case";
    auto inColumn = [&](const std::vector<eng::Vec2>& points) {
        return std::count_if(points.begin(), points.end(), [&](eng::Vec2 p) {
            return std::abs(p.x - feetOnScreen.x) < 40 && view.onField(p);
        });
    };
    EXPECT_EQ(inColumn(view.enemies), 1) << "the troll's body on the screen is seen";
    EXPECT_EQ(inColumn(view.marked), 1) << "and, being an elite, marked";
    EXPECT_EQ(view.enemies.size(), 1u) << "the soldier wholly below the screen is not seen";
}

// The simulator's totals: wins over the settled runs, the losses by wave and foe, and each card's
// and ally's share of the wins; a run that broke a rule counts only as a failure.
TEST(SimulationTotals, CountWinsLossesCardsAndAllies) {
    const nlohmann::json runs = nlohmann::json::parse(R"([
        {"won": true,  "ended": true, "wave": 21, "frames": 100, "gameSeconds": 10, "cards": [[3001, 2]], "alliesOffered": [4], "alliesBought": [4]},
        {"won": false, "ended": true, "wave": 20, "lostTo": 307, "frames": 50, "gameSeconds": 5, "cards": [[3001, 1], [1002, 0]], "alliesOffered": []},
        {"won": false, "ended": true, "wave": 20, "lostTo": 0, "frames": 30, "gameSeconds": 3, "cards": [], "alliesOffered": [4, 7], "alliesBought": [7, 7]},
        {"won": false, "ended": true, "wave": 3, "lostTo": -1, "frames": 60, "gameSeconds": 6, "cards": [], "alliesOffered": []},
        {"failure": "frame 9: an error was logged", "wave": 3}
    ])");
    const nlohmann::json t = bot::simulationTotals(runs);
    EXPECT_EQ(t["runs"], 5);
    EXPECT_EQ(t["settled"], 4);
    EXPECT_EQ(t["failures"], 1);
    EXPECT_EQ(t["wins"], 1);
    EXPECT_NEAR(t["winRate"].get<double>(), 1.0 / 4, 1e-9);
    EXPECT_NEAR(t["meanFrames"].get<double>(), 60, 1e-9);
    EXPECT_EQ(t["lossesByWave"], nlohmann::json({{"20", 2}, {"3", 1}}));
    EXPECT_EQ(t["lostTo"], nlohmann::json({{"0", 1}, {"307", 1}})) << "soldier 0 is a soldier; -1 is no one";
    EXPECT_EQ(t["cards"]["3001"]["taken"], 2);
    EXPECT_EQ(t["cards"]["3001"]["wins"], 1);
    EXPECT_EQ(t["cards"]["1002"]["winRate"], 0.0);
    EXPECT_EQ(t["alliesOffered"]["4"]["taken"], 2);
    EXPECT_NEAR(t["alliesOffered"]["4"]["winRate"].get<double>(), 0.5, 1e-9);
    EXPECT_EQ(t["alliesOffered"]["7"]["wins"], 0);
    EXPECT_EQ(t["alliesBought"]["4"]["winRate"], 1.0);
    EXPECT_EQ(t["alliesBought"]["7"]["taken"], 1) << "a run that bought twice from an ally counts once";
}

}  // namespace

namespace {

// A bot run recorded, then played back on a new profile: the same game at every fingerprint;
// one event moved, and the playback names the first frame where the two games part.
class Replays : public ::testing::Test {
protected:
    test::TempDir dir;
    app::Options options(const std::string& name) {
        app::Options o;
        o.headless = true;
        o.seed = 5;
        o.startBattle = "story";
        o.dataDir = (dir.path() / name).string();
        return o;
    }
    app::Replay record(long frames) {
        app::App game(options("recorded"));
        EXPECT_TRUE(game.init());
        bot::Autoplay player(game, {}, 5);
        app::Replay header;
        header.seed = 5;
        header.startBattle = "story";
        app::ReplayRecorder recorder(game, header, false);
        for (long i = 0; i < frames; ++i) game.frame(app::App::kHeadlessFrameTime);
        return recorder.replay();
    }
    std::string playBack(const app::Replay& replay, const std::string& name) {
        app::App game(options(name));
        EXPECT_TRUE(game.init());
        app::ReplayPlayer player(game, replay);
        while (!player.finished()) game.frame(player.nextFrameTime());
        return player.failure();
    }
};

TEST_F(Replays, APlaybackMatchesItsRecordingAndNamesTheFrameWhereAChangedOneParts) {
    const app::Replay recorded = record(1200);
    ASSERT_GT(recorded.events.size(), 20u) << "the bot pressed things";
    ASSERT_EQ(recorded.hashes.size(), 20u);
    std::string error;
    const auto reread = app::Replay::fromText(recorded.toText(), error);
    ASSERT_TRUE(reread) << error;
    EXPECT_EQ(playBack(*reread, "played"), "");

    app::Replay changed = *reread;
    auto& moved = changed.events[changed.events.size() / 2];
    moved.event.position = {moved.event.position.x + 400, moved.event.position.y - 200};
    const std::string failure = playBack(changed, "changed");
    ASSERT_NE(failure, "") << "a tap elsewhere changes the game";
    const long parted = std::stol(failure.substr(std::string("frame ").size()));
    EXPECT_GT(parted, moved.frame);
    EXPECT_LE(parted, moved.frame + 2 * app::Replay::kHashInterval) << failure;
}

// A game recorded on a profile that already had a save carries that save, and plays back on a
// copy of it: a bug report from a player's own profile can be replayed.
TEST_F(Replays, ARecordingOnAPlayedProfileCarriesItsSave) {
    {
        app::App first(options("player"));
        ASSERT_TRUE(first.init());
        bot::Autoplay warmUp(first, {}, 3);
        for (int i = 0; i < 900; ++i) first.frame(app::App::kHeadlessFrameTime);
    }
    app::Replay recorded;
    {
        app::Options o = options("player");
        o.seed = 6;
        app::Replay header;
        header.seed = 6;
        header.startBattle = "story";
        header.startSave = app::Replay::readStartSave(o.dataDir);
        ASSERT_FALSE(header.startSave.empty());
        app::App game(o);
        ASSERT_TRUE(game.init());
        header.freshProfile = game.startedWithoutSave();
        EXPECT_FALSE(header.freshProfile);
        bot::Autoplay player(game, {}, 6);
        app::ReplayRecorder recorder(game, header, false);
        for (int i = 0; i < 900; ++i) game.frame(app::App::kHeadlessFrameTime);
        recorded = recorder.replay();
    }
    std::string error;
    const auto reread = app::Replay::fromText(recorded.toText(), error);
    ASSERT_TRUE(reread) << error;
    const std::string copy = (dir.path() / "copy").string();
    ASSERT_TRUE(reread->writeStartSave(copy, error)) << error;
    app::Options o = options("copy");
    o.seed = 6;
    app::App game(o);
    ASSERT_TRUE(game.init());
    EXPECT_FALSE(game.startedWithoutSave());
    app::ReplayPlayer player(game, *reread);
    while (!player.finished()) game.frame(player.nextFrameTime());
    EXPECT_EQ(player.failure(), "");
}

TEST(ReplayFile, BadRecordingsAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"not json", "parse error"},
        {R"({"format": 9})", "format 9, this build reads format 1"},
        {R"({"format": 1, "seed": 1})", "key 'autoplay' not found"},
        {R"({"format":1,"seed":1,"autoplay":"","startBattle":"story","runs":1,"freshProfile":true,"frames":2,
            "frameTimes":[0.1],"events":[],"hashes":[]})",
         "1 frame times for 2 frames"},
        {R"({"format":1,"seed":1,"autoplay":"","startBattle":"story","runs":1,"freshProfile":true,"frames":2,
            "frameTimes":[],"events":[[1,"wave",0,1,1]],"hashes":[]})",
         "unknown event kind \"wave\""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(app::Replay::fromText(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
