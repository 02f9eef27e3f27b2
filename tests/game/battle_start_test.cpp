#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <type_traits>
#include <variant>
#include <optional>
#include <tuple>

#include "engine/core/log.h"
#include "engine/render/sprite_renderer.h"
#include "engine/store/store.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/powers/button_event.h"
#include "game/units/enemy_obj.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

std::string labelText(eng::Node* n) {
    auto* label = n ? n->getComponentInChildren<eng::Label>(true) : nullptr;
    return label ? label->text : "<no label>";
}

TEST_F(BattleTest, ANewRunStartsItsFirstWaveAtOnce) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "story" : "endless");
        auto& battle = start(mode);
        EXPECT_EQ(battle.gameMode, mode);
        EXPECT_EQ(battle.waveNum, 1);
        EXPECT_TRUE(battle.inBattle);  // wave 1 has no announcement to dismiss
        EXPECT_FLOAT_EQ(battle.attackEnergyNow, game::gameControl::attackEnergyMax);
        EXPECT_EQ(battle.weatherEnergy, (std::array<float, 3>{1000, 1000, 1000}));
        EXPECT_EQ(battle.weatherNow, (std::array<bool, 3>{false, false, false}));
        EXPECT_EQ(battle.rushType.size(), mode == 0 ? 21u : 500u);
        EXPECT_EQ(battle.groundParent.get(), scene().find("groundBattle"));
        EXPECT_EQ(&statue().node(), scene().find("seat"));
        EXPECT_EQ(statue().state, game::statueObj::statueState::idle);
        EXPECT_EQ(labelText(battle.waveText.get() ? &battle.waveText->node() : nullptr),
                  hub->getLocalString("num") + "1" + (mode == 0 ? "/21" : "") + hub->getLocalString("wave"));
        EXPECT_FALSE(*game->store().tryLoad<bool>("haveReborn"));
        scene().destroy(battle.node());
        frames(1);
    }
}

// The statue's health, the start rings, coins and enemy blessings come from the talents and
// curses in story mode and from nothing in endless mode.
TEST_F(BattleTest, TalentsAndCursesShapeAStoryRunOnly) {
    struct Case {
        const char* what;
        int mode;
        float healthPerLevel;
        int healthLevel;
        float curse11PerLevel;
        int curse11Level;
        int health;
        int blessings;
    };
    const Case cases[] = {
        {"no talent", 0, 0.1f, 0, 0, 0, 500, 0},
        {"talent 3 at level 3", 0, 0.1f, 3, 0, 0, 650, 0},
        {"curse strength 2.5 draws three", 0, 0.1f, 0, 0.5f, 5, 500, 3},
        {"curse strength 2.0 draws two", 0, 0.1f, 0, 0.5f, 4, 500, 2},
        {"endless ignores both", 1, 0.1f, 3, 0.5f, 5, 500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hub->talentConfig.at(3).dataPerLevel = c.healthPerLevel;
        hub->curseConfig.at(11).dataEveryLevel = c.curse11PerLevel;
        std::fill(sc->talentLevel.begin(), sc->talentLevel.end(), 0);
        std::fill(sc->scullLevel.begin(), sc->scullLevel.end(), 0);
        sc->talentLevel.at(3) = c.healthLevel;
        sc->scullLevel.at(11) = c.curse11Level;
        auto& battle = start(c.mode);
        EXPECT_EQ(statue().bloodMax, c.health);
        EXPECT_EQ(statue().bloodNow, c.health);
        EXPECT_EQ(statue().armorMax, c.health);
        EXPECT_EQ(battle.enemyBless.size(), static_cast<std::size_t>(c.blessings));
        EXPECT_EQ(battle.enemyBless.size() + battle.enemyBlessPool.size(), c.mode == 0 ? 11u : 111u);
        if (c.mode == 1) {
            EXPECT_TRUE(std::all_of(battle.battleTalentLevel.begin(), battle.battleTalentLevel.end(),
                                    [](int l) { return l == 0; }));
        }
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(BattleTest, StartRingsAndCoinsComeFromTheirTalents) {
    hub->talentConfig.at(10).dataPerLevel = 1;
    hub->talentConfig.at(11).dataPerLevel = 25;
    sc->talentLevel.at(10) = 2;
    sc->talentLevel.at(11) = 3;
    auto& battle = start(0);
    EXPECT_EQ(battle.ringNum, 2);
    EXPECT_EQ(battle.coinNum, 75);
    EXPECT_EQ(labelText(&battle.coinNumText->node()), "75");
}

TEST_F(BattleTest, StartSkillsAreGainedOncePerLevelStep) {
    // A start card of level 1 gives the skill and raises it once.
    int hand = -1;
    for (const auto& [id, skill] : hub->selfSkillConfig)
        if (skill.type == 0 && id > 0) {
            hand = id;
            break;
        }
    ASSERT_NE(hand, -1);
    auto& battle = start(0, {{hand, 1}});
    ASSERT_EQ(battle.handSkillPack.size(), 1u);
    EXPECT_EQ(battle.handSkillPack[0], (std::array<int, 2>{hand, 1}));
    frames(10);  // the wave's fresh charges come 0.1 s after it started
    ASSERT_EQ(battle.handSkillEnergyNow.size(), 1u);
    EXPECT_GE(battle.handSkillEnergyNow[0], 1000);
}

// A run as the wave announcement after `waveNum` saved it.
void saveARun(eng::Store& s, int waveNum) {
    s.save("gameMode", std::int32_t{0});
    s.save("battleTalentLevel", eng::IntList{{0, 0, 0, 0}});
    s.save("battleScullLevel", eng::IntList{{0, 0}});
    s.save("weatherEnergy", eng::FloatArray{{250, 1000, 0}});
    s.save("bloodNow", std::int32_t{321});
    s.save("bloodMax", std::int32_t{600});
    s.save("handSkillPack", eng::IntArrayList{{{1001, 2}}});
    s.save("statueSkillPack", eng::IntArrayList{});
    s.save("blessSkillPack", eng::IntArrayList{});
    s.save("ringNum", std::int32_t{4});
    s.save("coinNum", std::int32_t{230});
    s.save("expNumGame", std::int32_t{77});
    s.save("extraMission", eng::IntArrayList{{{0, 1}, {1, 0}, {0, 0}, {1, 1}}});
    s.save("challenge", eng::IntList{{3, 2, 1, 0}});
    s.save("rushType", eng::IntList{{1, 2, 3, 4, 0, 5, 6, 7, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 8}});
    s.save("elite", eng::IntList{{205, 201, 210, 200, 202, 203, 204, 206, 207, 208, 209}});
    s.save("enemyBlessPool", eng::IntList{{4, 5}});
    s.save("enemyBless", eng::IntList{{7}});
    s.save("wave5Boss", std::int32_t{302});
    s.save("waveNum", std::int32_t{waveNum});
}

// A saved run resumes at the announcement of the wave after the saved one.
TEST_F(BattleTest, AResumedRunTakesEverythingFromTheSave) {
    saveARun(game->store(), 6);
    auto& battle = start(1, {{1001, 0}}, true);  // mode and start skills are ignored
    EXPECT_EQ(battle.gameMode, 0);
    EXPECT_EQ(battle.waveNum, 7);
    EXPECT_FALSE(battle.inBattle);  // wave 7's announcement waits to be dismissed
    EXPECT_EQ(statue().bloodNow, 321);
    EXPECT_EQ(statue().bloodMax, 600);
    EXPECT_EQ(battle.weatherEnergy, (std::array<float, 3>{250, 1000, 0}));
    EXPECT_EQ(battle.handSkillPack, (std::vector<std::array<int, 2>>{{1001, 2}}));
    EXPECT_EQ(battle.ringNum, 4);
    EXPECT_EQ(battle.coinNum, 230);
    EXPECT_EQ(battle.expNum, 77);
    EXPECT_EQ(battle.wave5Boss, 302);
    EXPECT_EQ(battle.enemyBless, (std::vector<int>{7}));
    EXPECT_EQ(battle.elite.front(), 205);
    EXPECT_EQ(battle.extraMission[1], (std::array<int, 2>{1, 0}));  // wave 7: block 1's guard mission
    EXPECT_FALSE(battle.missionComplete);

    // The announcement's start button begins the fight.
    eng::Node* startButton = battle.newWaveTipsNode->child("startButton");
    ASSERT_NE(startButton, nullptr);
    startButton->getComponent<eng::Button>()->onClick.invoke();
    EXPECT_TRUE(battle.inBattle);
    EXPECT_FALSE(battle.newWaveTipsNode->activeSelf());
    EXPECT_EQ(battle.shuaNumCount, battle.shuaCount);
    EXPECT_GT(battle.shuaCount, 0);
}

// A wave's enemy count is the table's times the curses, computed in float: at an int's range it
// has no int value (undefined behaviour, caught by the sanitizer build), so it saturates.
TEST_F(BattleTest, AWaveCountPastAnIntSaturates) {
    auto& battle = start(0);
    hub->waveConfig.at(1).rushNum = 2147483647;
    battle.battleScullLevel.resize(std::max<std::size_t>(battle.battleScullLevel.size(), 8), 0);
    battle.battleScullLevel[7] = 5;
    battle.waveNum = 1;
    battle.closeNewWaveTips();
    EXPECT_EQ(battle.shuaCount, 100000);
}

// Each finished elite wave used one elite of the plan: a resumed run announces and sends the
// next one.
TEST_F(BattleTest, AResumedRunGoesOnWithTheNextElite) {
    const struct {
        int savedWave;
        int elite;
    } cases[] = {{2, 205}, {7, 201}, {12, 210}, {17, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savedWave);
        saveARun(game->store(), c.savedWave);
        auto& battle = start(0, {}, true);
        ASSERT_EQ(battle.waveNum % 5, 3);
        EXPECT_EQ(labelText(battle.newWaveTipsNode->find("elite/title")),
                  hub->getLocalString("eliteCome") + "-" +
                      hub->getLocalString("enemyName" + std::to_string(c.elite)));
        battle.newWaveTipsNode->child("startButton")->getComponent<eng::Button>()->onClick.invoke();
        battle.shuaNumCount = 1;  // the next spawn is the wave's last: its elite
        battle.shuaTimeCount = 0;
        for (int i = 0; i < 600 && !battle.haveSetFinal; ++i) frames(1);
        ASSERT_TRUE(battle.haveSetFinal);
        ASSERT_FALSE(battle.enemyNow.empty());
        EXPECT_EQ(battle.enemyNow.back()->id, c.elite);
        scene().destroy(battle.node());
        frames(1);
    }
}

// What a resumed run uses, read back from the battle once its wave has begun.
std::string describeResumedRun(game::gameControl& b) {
    std::ostringstream out;
    auto list = [&out](const char* name, const auto& values) {
        out << name << " {";
        for (const auto& v : values) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::array<int, 2>>)
                out << " " << v[0] << ":" << v[1];
            else
                out << " " << v;
        }
        out << " }\n";
    };
    out << "gameMode " << b.gameMode << "\nwaveNum " << b.waveNum << "\nbloodNow " << b.statueNow->bloodNow
        << "\nbloodMax " << b.statueNow->bloodMax << "\nringNum " << b.ringNum << "\ncoinNum " << b.coinNum
        << "\nexpNum " << b.expNum << "\nwave5Boss " << b.wave5Boss << "\nshuaCount " << b.shuaCount << "\n";
    list("talents", b.battleTalentLevel);
    list("curses", b.battleScullLevel);
    list("weatherEnergy", b.weatherEnergy);
    list("hand", b.handSkillPack);
    list("statue", b.statueSkillPack);
    list("elite", b.elite);
    list("enemyBless", b.enemyBless);
    list("challenge", b.challenge);
    return out.str();
}

// A saved run whose values were changed on disk plays as the nearest run the tables allow: the
// same announcement, the same wave, the same number of enemies as a save holding that run.
TEST_F(BattleTest, AResumedRunKeepsEditedValuesToWhatTheTablesAllow) {
    using Values = std::vector<std::pair<std::string, eng::StoreValue>>;
    std::vector<std::int32_t> mostCurses, mostTalents;
    for (const auto& [id, curse] : hub->curseConfig) mostCurses.push_back(curse.maxLevel);
    for (const auto& [id, talent] : hub->talentConfig) mostTalents.push_back(static_cast<int>(talent.cost.size()));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* what;
        Values edited;  // written over a good saved run
        Values meant;   // the run it must play as
    };
    const Case cases[] = {
        {"curse levels of 99999", {{"battleScullLevel", eng::IntList{std::vector<std::int32_t>(mostCurses.size(), 99999)}}},
         {{"battleScullLevel", eng::IntList{mostCurses}}}},
        {"talent levels out of range and too many",
         {{"battleTalentLevel", eng::IntList{std::vector<std::int32_t>(mostTalents.size() + 5, most)}}},
         {{"battleTalentLevel", eng::IntList{mostTalents}}}},
        {"the largest wave number", {{"waveNum", most}}, {{"waveNum", 20}}},
        {"the largest endless wave number", {{"gameMode", 1}, {"waveNum", most}}, {{"gameMode", 1}, {"waveNum", 100'000}}},
        {"a negative wave number", {{"waveNum", least}}, {{"waveNum", 0}}},
        {"an unknown mode", {{"gameMode", 7}}, {{"gameMode", 1}}},
        {"weather energy not a number and out of range", {{"weatherEnergy", eng::FloatArray{{nan, 1e30f, -5}}}},
         {{"weatherEnergy", eng::FloatArray{{0, 1000, 0}}}}},
        {"more health than the statue holds", {{"bloodNow", most}}, {{"bloodNow", 600}}},
        {"a statue of no health", {{"bloodMax", 0}, {"bloodNow", least}}, {{"bloodMax", 1}, {"bloodNow", 1}}},
        {"currencies past any run", {{"ringNum", most}, {"coinNum", least}, {"expNumGame", most}},
         {{"ringNum", 1'000'000'000}, {"coinNum", 0}, {"expNumGame", 1'000'000'000}}},
        {"skills unknown or of levels past the third",
         {{"handSkillPack", eng::IntArrayList{{{1001, 99}, {424242, 1}}}}, {"statueSkillPack", eng::IntArrayList{{{-7, 0}}}}},
         {{"handSkillPack", eng::IntArrayList{{{1001, 2}}}}, {"statueSkillPack", eng::IntArrayList{}}}},
        {"an unknown fifth-wave boss", {{"wave5Boss", 7}}, {{"wave5Boss", 300}}},
        {"unknown elites and enemy blessings",
         {{"elite", eng::IntList{{205, 424242, 201}}}, {"enemyBless", eng::IntList{{7, 99, -1}}}},
         {{"elite", eng::IntList{{205, 201}}}, {"enemyBless", eng::IntList{{7}}}}},
        {"challenges past the last", {{"challenge", eng::IntList{{most, least, 1, 0}}}}, {{"challenge", eng::IntList{{3, 0, 1, 0}}}}},
    };
    auto resume = [&](const Values& values) {
        saveARun(game->store(), 6);
        for (const auto& [key, value] : values) std::visit([&](const auto& v) { game->store().save(key, v); }, value);
        auto& battle = start(0, {}, true);
        battle.newWaveTipsNode->child("startButton")->getComponent<eng::Button>()->onClick.invoke();
        frames(2);
        const std::string run = describeResumedRun(battle);
        scene().destroy(battle.node());
        frames(1);
        return run;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(resume(c.edited), resume(c.meant));
    }
}

TEST_F(BattleTest, ASaveWithoutACompleteRunStartsANewOne) {
    game->store().save("waveNum", std::int32_t{6});  // and nothing else of a run
    std::vector<std::string> errors;
    auto previous = eng::log::setSink([&](eng::log::Level level, std::string_view line) {
        if (level == eng::log::Level::error) errors.emplace_back(line);
    });
    auto& battle = start(0, {}, true);
    eng::log::setSink(previous);
    EXPECT_EQ(battle.waveNum, 1);
    EXPECT_EQ(statue().bloodMax, 500);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("\"gameMode\" is missing"), std::string::npos) << errors.front();
}

// The introductory battle: a small statue, no interface, and a soldier of the past who speaks
// after five seconds for seven.
TEST_F(BattleTest, TheIntroductoryBattleHidesTheInterfaceAndTalks) {
    sc->guideStep = 0;
    auto& battle = start(0);
    EXPECT_EQ(statue().bloodMax, 200);
    EXPECT_FALSE(battle.UIParent->activeSelf());
    eng::Node* talk = sc->talkNode.get();
    ASSERT_NE(talk, nullptr);
    frames(299);
    EXPECT_FALSE(talk->activeSelf());
    frames(1);
    EXPECT_TRUE(talk->activeSelf());
    EXPECT_EQ(labelText(talk->child("des")), hub->getLocalString("guidePastSoldierTalk0"));
    EXPECT_FALSE(talk->child("next")->activeSelf());
    frames(7 * 60);
    EXPECT_FALSE(talk->activeSelf());
}

// The introductory battle is lost by design: even a defence that beats every soldier at once
// does not end its wave; the soldiers keep coming, faster each round, until the statue falls and
// the soldier of the past speaks.
TEST_F(BattleTest, TheIntroductoryBattleEndsOnlyWithTheFallenStatue) {
    sc->guideStep = 0;
    auto& battle = start(0);
    const float firstSpacing = battle.waveRushPerTime;
    for (int second = 0; second < 90; ++second) {
        frames(60);
        const auto living = battle.enemyNow;
        for (const auto& e : living)
            if (e) e->goDie(false, false);
    }
    EXPECT_TRUE(battle.inBattle);
    EXPECT_FALSE(battle.haveSetFinal);
    EXPECT_EQ(battle.waveNum, 1);
    EXPECT_LT(battle.waveRushPerTime, firstSpacing / 2);

    eng::Node* talk = sc->talkNode.get();
    ASSERT_NE(talk, nullptr);
    for (int second = 0; second < 180 && statue().bloodNow > 0; ++second) frames(60);
    EXPECT_EQ(statue().bloodNow, 0);
    EXPECT_FALSE(battle.inBattle);
    EXPECT_TRUE(talk->activeSelf());
    EXPECT_EQ(labelText(talk->child("des")), hub->getLocalString("guidePastSoldierTalk1"));
    // The veteran says it is broken: so it looks, until the next battle recasts it.
    auto* look = statue().node().getComponentInChildren<eng::SpriteRenderer>(true);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->sprite, "statueBroken");
    scene().destroy(battle.node());
    frames(1);
    sc->guideStep = 1;
    start(0);
    EXPECT_EQ(look->sprite, "statue");
}

TEST_F(BattleTest, TheTutorialBattleHidesTheWayOutAndPausesAfterASecondAndAHalf) {
    sc->guideStep = 1;
    auto& battle = start(0);
    EXPECT_FALSE(battle.backButton->activeSelf());
    frames(89);
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 1);
    frames(1);
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 0);
}

// Holding the mission logo shows the mission and slows the game to a tenth.
TEST_F(BattleTest, HoldingTheMissionLogoShowsTheMissionInSlowMotion) {
    auto& battle = start(0);
    auto* press = battle.missionLogo->node().getComponent<game::buttonEvent>();
    ASSERT_NE(press, nullptr);
    eng::PointerEventData e;
    press->onPointerDown(e);
    EXPECT_TRUE(battle.missionNode->activeSelf());
    EXPECT_NEAR(scene().clock().timeScale(), 0.1f, 1e-6);
    press->onPointerUp(e);
    EXPECT_FALSE(battle.missionNode->activeSelf());
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 1);
}

// The shuffled part of a story run's plan, as a launch of the game makes it: missions,
// challenges, elites and the enemies' blessings.
using ShuffledPlan = std::tuple<std::vector<std::array<int, 2>>, std::vector<int>, std::vector<int>,
                                std::vector<int>>;

ShuffledPlan storyPlanOfALaunch(const std::filesystem::path& dataDir,
                                std::optional<std::uint32_t> seed) {
    app::Options o;
    o.headless = true;
    o.seed = seed;
    o.dataDir = dataDir.string();
    o.startBattle = "story";
    app::App launch(o);
    EXPECT_TRUE(launch.init());
    eng::Node* battle = launch.scene().find("gameParent/mainGame");
    auto* gc = battle ? battle->getComponent<game::gameControl>() : nullptr;
    if (!gc) {
        ADD_FAILURE() << "no battle";
        return {};
    }
    return {gc->extraMission, gc->challenge, gc->elite, gc->enemyBlessPool};
}

TEST(RunPlanSeed, TheSeedDecidesTheStoryPlanAndUnseededLaunchesDiffer) {
    test::TempDir dir;
    const ShuffledPlan first = storyPlanOfALaunch(dir.path() / "a", 21);
    EXPECT_EQ(storyPlanOfALaunch(dir.path() / "b", 21), first);
    EXPECT_NE(storyPlanOfALaunch(dir.path() / "c", 22), first);
    // Without --seed the game's source starts from the clock.
    EXPECT_NE(storyPlanOfALaunch(dir.path() / "d", std::nullopt),
              storyPlanOfALaunch(dir.path() / "e", std::nullopt));
}

}  // namespace
