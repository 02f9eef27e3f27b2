// Keys and a game controller in the real battle and the real settings panel: every key goes
// through the app's input and the event system to the control a finger would press.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/audio/audio_system.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/widgets.h"
#include "game/core/config_records.h"
#include "support/battle.h"
#include "support/shots.h"
#include "support/taps.h"

namespace {

using eng::Key;

// Skill id these tests write into the hub's skill table themselves. The fifth-slot test also takes
// the four ids after it, so 9110 to 9114 belong to this file.
constexpr int kAimed = 9110;

class Keys : public test::BattleTest {
protected:
    // Runs one frame after the press, so the battle reacts before the test goes on. The key stays
    // held until release() is called, which lets several keys be down together.
    void press(Key k) {
        game->input().keyPress(k);
        frames(1);
    }
    void release(Key k) {
        game->input().keyRelease(k);
        frames(1);
    }
    // A full tap takes two frames, one with the key down and one after it is up. Effects that
    // count down by frame are therefore two frames older when a test looks at them.
    void hit(Key k) {
        press(k);
        release(k);
    }
    // Each key, in turn, starts the weather of its place: rain, snow, wind.
    void expectKeysStartTheWeathers(game::gameControl& battle, const std::array<Key, 3>& keys) {
        // The place in the array is the index into weatherNow: the first key must start weather 0,
        // the second weather 1, the third weather 2. Each must still be off beforehand, so the
        // battle passed in has to be one whose weathers have not been used.
        for (std::size_t index = 0; index < keys.size(); ++index) {
            SCOPED_TRACE(eng::keyName(keys[index]));
            EXPECT_FALSE(battle.weatherNow[index]);
            hit(keys[index]);
            EXPECT_TRUE(battle.weatherNow[index]);
        }
    }
    // The flag is written to the store and to sc before start(), so both agree by the time the
    // battle is set up. Each entry of skills is an id with a second number that is 0 throughout
    // this file. The two counters are cleared before the seven frames run.
    game::gameControl& quietBattle(bool stick, const std::vector<std::array<int, 2>>& skills = {}) {
        game->store().save("showRocker", stick);
        sc->showRocker = stick;
        auto& battle = start(0, skills);
        battle.shuaNumCount = 0;
        battle.rewardEnemyNum = 0;
        frames(7);
        return battle;
    }
    eng::EventSystem& events() { return *scene().service<eng::EventSystem>(); }
    // Returns positions by value, so the result stays usable after the nodes are gone. Nodes
    // already marked for destruction are left out, and only direct children of bulletParent are
    // looked at.
    std::vector<eng::Vec2> visualsNamed(const std::string& name) {
        std::vector<eng::Vec2> at;
        for (const auto& c : gc->node().child("bulletParent")->children())
            if (c->name() == name && !c->destroyPending()) at.push_back(c->position().xy());
        return at;
    }
    // Turns a pixel position into battle coordinates through the scene's own camera, so a strike
    // can be compared with the pointer in world units. The depth goes in as the screen point's
    // third coordinate, and the resulting z is dropped.
    eng::Vec2 worldUnder(eng::Vec2 screen, float depth) {
        const auto* camera = scene().service<eng::Camera>();
        return camera->screenToWorld({screen.x, screen.y, depth}, game->input().screenSize()).xy();
    }
    // A panel waiting for destruction counts as closed, so a test can check right after the key
    // that closes it. Returns null when no open panel is found.
    eng::Node* pausePanel() {
        for (const auto& c : gc->UIParent->children())
            if (c->name() == "settingBattle" && !c->destroyPending()) return c.get();
        return nullptr;
    }
};

TEST_F(Keys, WasdAndTheControllersStickSteerTheOnScreenStick) {
    auto& battle = quietBattle(true);
    eng::Node& knob = *battle.rockerNode;
    struct Case {
        std::vector<Key> held;
        eng::Vec2 direction;
    };
    // Only the angle is compared, so the diagonals need not have length 1: a with s gives {-1,
    // -1}, an angle of -135 degrees, the same as for any shorter vector that way.
    const Case cases[] = {
        {{Key::d}, {1, 0}},
        {{Key::w}, {0, 1}},
        {{Key::a, Key::s}, {-1, -1}},
        {{Key::left}, {-1, 0}},
        {{Key::up, Key::right}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "direction " << c.direction.x << ", " << c.direction.y);
        // The keys go down one frame apart, so a two-key case first steers in a single direction.
        // The knob is read only once all of them are held.
        for (Key k : c.held) press(k);
        const eng::Vec2 k = knob.rect().anchoredPosition;
        EXPECT_GT(k.length(), 50) << "the knob goes to its pad's edge";
        EXPECT_NEAR(std::atan2(k.y, k.x), std::atan2(c.direction.y, c.direction.x), 0.05f);
        for (Key key : c.held) release(key);
        EXPECT_EQ(knob.rect().anchoredPosition, (eng::Vec2{0, 0})) << "let go, it springs back";
    }
    hit(Key::left);  // the aim stays at the left edge where the key left it
    const eng::Vec2 markerBefore = battle.commonAttackWarningNode->position().xy();
    game->input().padAxis(eng::PadAxis::leftX, 0.8f);
    frames(2);
    EXPECT_GT(knob.rect().anchoredPosition.x, 50);
    EXPECT_GT(battle.commonAttackWarningNode->position().x, markerBefore.x + 1) << "the aim follows";
    game->input().padAxis(eng::PadAxis::leftX, 0.1f);  // inside the dead zone: let go
    frames(1);
    EXPECT_EQ(knob.rect().anchoredPosition, (eng::Vec2{0, 0}));
}

TEST_F(Keys, SpaceFiresTheCommonAttackWhereTheMouseAims) {
    auto& battle = quietBattle(false);
    // Gives the attack its energy up front, so that a missing strike can only mean the key did not
    // get through.
    battle.changeAttackEnergy(2, 1000);
    const eng::Vec2 mouse{900, 300};
    game->input().pointerMove(mouse);  // hovering, no button held
    // The hover gets a frame of its own, so the pointer's place is already known when Space
    // arrives.
    frames(1);
    hit(Key::space);
    const auto strikes = visualsNamed("attackHit");
    // Exactly one strike: the key is seen down in one frame and up in the next, and that must not
    // count as two blows.
    ASSERT_EQ(strikes.size(), 1u);
    const eng::Vec2 aimed = worldUnder(mouse, 0);
    EXPECT_NEAR(strikes[0].x, aimed.x, 0.05f);
    EXPECT_NEAR(strikes[0].y, aimed.y, 0.05f);

    // With the stick shown, Space and the trigger are its attack button: a strike at the marker.
    scene().destroy(battle.node());
    // The destroyed battle gets a frame to leave the scene before the next one starts. The
    // reference named battle must not be used from here on.
    frames(1);
    auto& sticky = quietBattle(true);
    sticky.changeAttackEnergy(2, 1000);
    hit(Key::padRightTrigger);
    const auto marked = visualsNamed("attackHit");
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_NEAR(marked[0].x, sticky.commonAttackWarningNode->position().x, 0.05f);
}

TEST_F(Keys, NumbersArmTheHandSkillsAndQweSwitchTheWeathers) {
    // Indexing creates the entry if it is absent, and the reset below clears whatever it held. The
    // record has to be complete before quietBattle() starts a battle that is handed its id.
    game::selfSkillMeta& s = hub->selfSkillConfig[kAimed];
    s = {};
    s.id = kAimed;
    s.icon = "skillLightning";
    s.areaFactor = 2;
    s.areaTarget = 1;
    s.effectGfx = "otherGfx/holyHit";
    s.effectGfxLifeTime = 30;
    auto& battle = quietBattle(false, {{kAimed, 0}});
    // One energy value per hand slot; this battle has a single hand skill, so the list has one
    // entry.
    battle.handSkillEnergyNow = {2000};
    hit(Key::n1);
    // useNow holds the index of the armed hand slot, counted from 0, and -1 when none is armed.
    // Key 1 is therefore slot 0.
    EXPECT_EQ(battle.useNow, 0) << "1 is the first hand button's tap";
    hit(Key::n1);
    EXPECT_EQ(battle.useNow, -1) << "and again disarms, as a second tap does";
    hit(Key::n2);
    EXPECT_EQ(battle.useNow, -1) << "an empty slot does nothing";

    // W means snow here because the battle runs with the on-screen stick off. With the stick on,
    // the same key steers upwards, as the first test of this fixture shows.
    expectKeysStartTheWeathers(battle, {Key::q, Key::w, Key::e});
}

// The d-pad's up, right and down are the weathers as they stand at the right edge, top to
// bottom; the left trigger is the fifth hand skill, after X, Y and the shoulders.
TEST_F(Keys, TheControllerReachesTheWeathersAndTheFifthHandSkill) {
    game::selfSkillMeta& s = hub->selfSkillConfig[kAimed];
    s = {};
    s.id = kAimed;
    s.icon = "skillLightning";
    s.areaFactor = 2;
    s.areaTarget = 1;
    s.effectGfx = "otherGfx/holyHit";
    s.effectGfxLifeTime = 30;
    std::vector<std::array<int, 2>> five;
    for (int id = kAimed; id < kAimed + 5; ++id) {
        // Each copy carries the id 9110 along, so the next line must set its own id again. The
        // five skills fill slots 0 to 4 in this order, which is why the left trigger is expected
        // to arm slot 4.
        hub->selfSkillConfig[id] = s;
        hub->selfSkillConfig[id].id = id;
        five.push_back({id, 0});
    }
    auto& battle = quietBattle(false, five);
    battle.handSkillEnergyNow = std::vector<float>(5, 2000);
    hit(Key::padLeftTrigger);
    EXPECT_EQ(battle.useNow, 4);
    hit(Key::padLeftTrigger);
    EXPECT_EQ(battle.useNow, -1);
    expectKeysStartTheWeathers(battle, {Key::padUp, Key::padRight, Key::padDown});
}

// With the on-screen stick off in the settings (the mouse player's default), a controller's
// stick still aims: the stick and its marker show up while the controller is played with, the
// trigger strikes at the marker, and the mouse brings the player's own screen back.
TEST_F(Keys, TheControllersStickAimsWithTheOnScreenStickOff) {
    auto& battle = quietBattle(false);
    battle.changeAttackEnergy(2, 1000);
    eng::Node& controls = *battle.controlParent;
    eng::Node& marker = *battle.commonAttackWarningNode;
    ASSERT_FALSE(controls.activeSelf());
    const eng::Vec2 markerBefore = marker.position().xy();

    game->input().padAxis(eng::PadAxis::leftX, 0.8f);
    frames(2);
    EXPECT_TRUE(controls.activeSelf());
    EXPECT_TRUE(marker.activeSelf());
    EXPECT_GT(battle.rockerNode->rect().anchoredPosition.x, 50) << "the first move already drags the stick";
    EXPECT_GT(marker.position().x, markerBefore.x + 1) << "the aim follows the controller's stick";
    // Centring the axis lets the stick go before the trigger is pulled, so the marker rests while
    // the strike is compared with it.
    game->input().padAxis(eng::PadAxis::leftX, 0);
    frames(1);
    hit(Key::padRightTrigger);
    const auto marked = visualsNamed("attackHit");
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_NEAR(marked[0].x, marker.position().x, 0.05f);
    EXPECT_NEAR(marked[0].y, marker.position().y, 0.05f);

    const eng::Vec2 mouse{300, 500};
    game->input().pointerMove(mouse);
    frames(1);
    EXPECT_FALSE(controls.activeSelf()) << "the mouse player's screen is back";
    // quietBattle() stored false, and showing the stick for the controller must not overwrite
    // that. A setting that is absent counts as off as well.
    EXPECT_FALSE(game->store().tryLoad<bool>("showRocker").value_or(false)) << "the setting is left alone";
    frames(60);  // the attack's energy comes back
    battle.changeAttackEnergy(2, 1000);
    hit(Key::space);
    const auto strikes = visualsNamed("attackHit");
    // The controller's strike may still be on the field, so this asks for at least one strike
    // under the mouse and not for exactly one.
    ASSERT_FALSE(strikes.empty());
    const eng::Vec2 aimed = worldUnder(mouse, 0);
    EXPECT_TRUE(std::any_of(strikes.begin(), strikes.end(), [&](eng::Vec2 at) {
        return std::fabs(at.x - aimed.x) < 0.05f && std::fabs(at.y - aimed.y) < 0.05f;
    })) << "Space strikes where the mouse points again";
}

TEST_F(Keys, TwoPicksTheSecondCardOfTheSkillChoice) {
    auto& battle = quietBattle(false);
    // Opens the choice directly, without playing a wave to its end; the callback does nothing
    // because the test only looks at the key's effect on the cards.
    battle.setChooseSkillNode(1, [] {});
    frames(1);
    eng::Node* screen = nullptr;
    scene().root().forEach([&](eng::Node& n) {
        if (n.name() == "chooseSkill") screen = &n;
    }, true);
    ASSERT_NE(screen, nullptr);
    std::vector<int> clicked;
    // The listeners are added beside whatever the cards already do, so the pick itself still runs.
    // Each one captures its own k by value and writes to the list that outlives the screen here.
    for (int k = 0; k < 3; ++k)
        screen->child("skill" + std::to_string(k))->getComponent<eng::Button>()->addListener([&clicked, k] {
            clicked.push_back(k);
        });
    hit(Key::n2);
    // Key 2 is card index 1. Comparing the whole list also rules out a second click and a click on
    // a neighbouring card.
    EXPECT_EQ(clicked, (std::vector<int>{1}));
    EXPECT_EQ(battle.choiceScreensOpen, 0);
    EXPECT_TRUE(battle.handSkillEnergyNow.empty() || battle.useNow == -1)
        << "the hand button under the screen did not take the 2";
}

TEST_F(Keys, EscapeAndPOpenAndCloseThePause) {
    auto& battle = quietBattle(false);
    // Every round ends with the panel closed and pauseNum at 0, so the next key starts from the
    // same state.
    for (Key k : {Key::escape, Key::p, Key::padStart}) {
        SCOPED_TRACE(eng::keyName(k));
        hit(k);
        ASSERT_NE(pausePanel(), nullptr);
        EXPECT_FLOAT_EQ(hub->pauseNum, 1);
        hit(k);
        EXPECT_EQ(pausePanel(), nullptr);
        EXPECT_FLOAT_EQ(hub->pauseNum, 0);
        EXPECT_TRUE(battle.inBattle);
    }
}

// The first wave of a story run, its real groups, played the way a keyboard player plays it:
// the mouse hovers over the soldier nearest the statue and Space strikes there; nothing else
// touches the battle. The wave must end with the statue standing, by the player's own blows,
// and its skill choice then takes a card from the 1 key.
TEST_F(Keys, AWholeFirstWaveIsPlayedByTheMouseAndSpaceAlone) {
    auto& battle = start(0);
    const auto* camera = scene().service<eng::Camera>();
    ASSERT_NE(camera, nullptr);
    // Kept for the failure message, since waveNum may have moved on by the time it is printed.
    const int wave = battle.waveNum;
    int blows = 0;
    constexpr int kFramesBetweenBlows = 15;
    // The limit counts rounds of the loop, not frames: a round with a blow runs two frames. With a
    // blow at most every 15 rounds, 14400 rounds come to no more than 15360 frames.
    for (int f = 0; f < 240 * 60 && battle.inBattle; ++f) {
        const game::enemyObj* target = nullptr;
        if (f % kFramesBetweenBlows == 0) {
            // The order must be refreshed before it is read, because the soldiers have moved since
            // the last blow. Its entries are indices into enemyNow, whose slots may be null, so
            // the slot is tested before its soldier's state.
            battle.enemyReSort();
            for (int i : battle.enemyDistanceSort)
                if (const auto& e = battle.enemyNow[static_cast<std::size_t>(i)]; e && e->activeState && !e->isDown()) {
                    target = e.get();
                    break;
                }
        }
        if (target) {
            // The target is used before another frame runs, so the raw pointer cannot outlive its
            // soldier. The pointer moves in the same frame as the key press, so the strike has to
            // use the new place at once.
            const eng::Vec3 at = camera->worldToScreen(target->node().position(), game->input().screenSize());
            game->input().pointerMove(at.xy());
            game->input().keyPress(Key::space);
            frames(1);
            game->input().keyRelease(Key::space);
            ++blows;
        }
        frames(1);
    }
    ASSERT_FALSE(battle.inBattle) << "wave " << wave << " never ended in 240 s";
    EXPECT_GT(statue().bloodNow, 0) << "the statue fell";
    EXPECT_GT(battle.runKills, 0) << "the player's blows killed no one";
    EXPECT_TRUE(battle.enemyNow.empty()) << "soldiers left on the field";
    EXPECT_GT(blows, 0);

    // A handle and not a plain pointer, because picking a card may destroy this node. The check
    // after the key can then ask whether it still exists.
    eng::Handle<eng::Node> choice;
    for (int f = 0; f < 10 * 60 && !choice; ++f) {
        for (const auto& c : battle.chooseSkillParent->children())
            if (!c->destroyPending()) choice = c->handle();
        if (!choice) frames(1);
    }
    ASSERT_TRUE(choice) << "the wave's end brought no skill choice";
    // A card may land in either pack, so the sum is compared.
    const std::size_t skillsBefore = battle.handSkillPack.size() + battle.statueSkillPack.size();
    hit(Key::n1);
    EXPECT_TRUE(!choice || choice->destroyPending() || !choice->activeInHierarchy()) << "the 1 key left the choice open";
    EXPECT_GT(battle.handSkillPack.size() + battle.statueSkillPack.size(), skillsBefore) << "no card was taken";
}

// A returning player on the home screen, the title gone, as the settings button is pressed.
class HomeKeys : public ::testing::Test {
protected:
    // Declared before game, so it is destroyed after it: the app is gone before its directory is
    // removed.
    test::TempDir dir;
    std::unique_ptr<app::App> game;
    game::startControl* sc = nullptr;

    void SetUp() override {
        const app::Options o = test::pictureOptions(dir.path(), 5);  // a picture to look at
        // The store is prepared before the app is created, so the app finds the progress at
        // launch. The explicit 32-bit type matches the one guideStep is loaded with elsewhere in
        // the tests.
        test::returningPlayer(o, [](eng::Store& store) { store.save("guideStep", std::int32_t{3}); });
        game = std::make_unique<app::App>(o);
        ASSERT_TRUE(game->init());
        frames(4 * 60);
        sc = game->scene().find("startGame")->getComponent<game::startControl>();
        ASSERT_NE(sc, nullptr);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    void hit(Key k) {
        game->input().keyPress(k);
        frames(1);
        game->input().keyRelease(k);
        frames(1);
    }
    eng::Scene& scene() { return game->scene(); }
    eng::EventSystem& events() { return *scene().service<eng::EventSystem>(); }
};

TEST_F(HomeKeys, TheFocusFrameWalksTheSettingsAndEnterTogglesTheFocusedSwitch) {
    sc->showSettingButton();
    frames(1);
    eng::Node* rocker = nullptr;
    // The name alone is not enough, so the node must also carry a Toggle. If several match, the
    // last one visited is kept.
    scene().root().forEach([&](eng::Node& n) {
        if (n.name() == "rocker" && n.getComponent<eng::Toggle>()) rocker = &n;
    }, true);
    ASSERT_NE(rocker, nullptr);
    auto* toggle = rocker->getComponent<eng::Toggle>();
    const bool before = toggle->isOn();

    EXPECT_EQ(events().keyFocus(), nullptr) << "no frame before a key asks for it";
    hit(Key::down);
    ASSERT_NE(events().keyFocus(), nullptr);
    std::set<eng::Node*> visited;
    // At most twelve more steps, so a focus that circles without reaching the switch ends in a
    // failure and not in an endless loop. The visited nodes serve only the message below and are
    // listed in address order, not in walking order.
    for (int step = 0; step < 12 && events().keyFocus() != rocker; ++step) {
        visited.insert(events().keyFocus());
        hit(Key::down);
    }
    std::string path;
    for (eng::Node* n : visited) path += " " + n->path();
    ASSERT_EQ(events().keyFocus(), rocker) << "walked" << path << " without reaching the switch";
    EXPECT_NE(rocker->child("focusFrame"), nullptr) << "the frame is drawn on the focused control";

    if (game->hasPicture()) {
        const auto shot = dir.path() / "focus_frame_settings.png";
        EXPECT_TRUE(game->writeScreenshot(shot.string()));
        test::keep(shot);
    }

    hit(Key::enter);
    EXPECT_NE(toggle->isOn(), before);
    // If nothing was saved, value_or gives the old state, which differs from the expected one, so
    // a missing save fails here.
    EXPECT_EQ(game->store().tryLoad<bool>("showRocker").value_or(before), !before) << "as a tap would, it is saved";
    hit(Key::padA);
    EXPECT_EQ(toggle->isOn(), before) << "the controller's A presses it too";

    // Down and up fall in separate frames, near a corner of the screen and away from the switch,
    // so the click takes the focus without toggling anything.
    game->input().pointerDown({5, 5});
    frames(1);
    game->input().pointerUp({5, 5});
    frames(1);
    EXPECT_EQ(events().keyFocus(), nullptr) << "the mouse takes the frame away";
    // The frame may already be gone or only be marked for destruction; both count as removed.
    EXPECT_EQ(rocker->child("focusFrame") == nullptr || rocker->child("focusFrame")->destroyPending(), true);
}

TEST_F(Keys, LosingTheWindowPausesTheBattleAndMutesUntilItIsBack) {
    auto& battle = quietBattle(false);
    auto* audio = scene().service<eng::AudioSystem>();
    ASSERT_NE(audio, nullptr);
    game->input().focus(false);
    frames(1);
    EXPECT_NE(pausePanel(), nullptr);
    EXPECT_FLOAT_EQ(hub->pauseNum, 1);
    EXPECT_TRUE(audio->muted(eng::Bus::master));
    game->input().focus(true);
    frames(1);
    EXPECT_FALSE(audio->muted(eng::Bus::master));
    EXPECT_NE(pausePanel(), nullptr) << "the game waits for the player to resume";
    EXPECT_FLOAT_EQ(hub->pauseNum, 1);
    // Muting must leave the player's volume alone. If no volume was ever stored, the value is
    // compared with itself and the check passes.
    EXPECT_FLOAT_EQ(sc->bgmVolume, game->store().tryLoad<float>("bgmVolume").value_or(sc->bgmVolume));

    // Lost again while paused: no second panel, no second pause.
    game->input().focus(false);
    frames(1);
    game->input().focus(true);
    frames(1);
    EXPECT_FLOAT_EQ(hub->pauseNum, 1);
    // One Escape has to be enough. A second panel from the repeated loss of focus would still be
    // found by pausePanel() on the next line.
    hit(Key::escape);
    EXPECT_EQ(pausePanel(), nullptr);
    EXPECT_TRUE(battle.inBattle);
}

}  // namespace
