// The common attack, the hand skills' arming and firing, the touch layer, the stick and the
// skill bar, in the real battle scene; taps and drags go through the app's input.
#include <gtest/gtest.h>

#include <set>

#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/widgets.h"
#include "game/core/config_records.h"
#include "game/powers/button_event.h"
#include "support/battle.h"

namespace {

using test::BattleTest;

// Ids for the skills the tests define themselves. Some tests also use the id that follows, and
// kAimed + 1 is the same number as kAtOnce, so one test cannot use both as different skills.
constexpr int kStatueSkill = 9101, kBlessing = 9105, kAimed = 9110, kAtOnce = 9111;

// Starts a battle without enemies in which attacks and skills can be counted by the visuals they
// leave. Tests define their skills with fixtureSkill() before calling quietBattle(), then act
// through the battle's methods or through the app's input. The aliases further down, such as
// HandSkills and Stick, name the same class; they merely group the tests by subject.
class AttackInput : public BattleTest {
protected:
    eng::Vec2 statueAt{};

    game::selfSkillMeta& fixtureSkill(int id, int type, int activeType, int caster) {
        game::selfSkillMeta& s = hub->selfSkillConfig[id];
        // Clears whatever the record held, then fills in a plain skill. The reference lets a
        // caller alter single fields, such as the target, before the battle starts.
        s = {};
        s.id = id;
        s.type = type;
        s.activeType = activeType;
        s.caster = caster;
        s.activeRatio = 100;
        s.icon = "skillLightning";
        // The preview's size follows this factor: the touch test expects the warning circle at
        // scale 2.
        s.areaFactor = 2;
        s.areaTarget = 1;
        // The visual appears under the last part of this path, so a fired skill is counted with
        // visualsNamed("holyHit"). A skill that should leave no visual clears the field.
        s.effectGfx = "otherGfx/holyHit";
        s.effectGfxLifeTime = 30;
        return s;
    }
    game::gameControl& quietBattle(const std::vector<std::array<int, 2>>& skills = {},
                                   bool rocker = false) {
        // The stick setting is saved before the battle starts, so that the battle is set up with
        // it.
        game->store().save("showRocker", rocker);
        auto& battle = start(0, skills);
        // With both enemy counts at zero the wave brings nobody who could hurt the statue or leave
        // visuals of their own. The seven frames let the wave get under way; hand skills have
        // their first charge by then.
        battle.shuaNumCount = 0;
        battle.rewardEnemyNum = 0;
        frames(7);
        statueAt = statue().node().position().xy();
        return battle;
    }
    eng::Node& bullets() { return *gc->node().child("bulletParent"); }
    // Visuals of a given template name placed under "bulletParent".
    std::vector<eng::Vec2> visualsNamed(const std::string& name) {
        std::vector<eng::Vec2> at;
        for (const auto& c : bullets().children())
            if (c->name() == name && !c->destroyPending()) at.push_back(c->position().xy());
        return at;
    }
    eng::Vec2 screenCentre(const eng::Node& n) {
        auto* canvas = n.getComponentInParent<eng::Canvas>();
        // Placements come from the layout, so the canvas is laid out for the current screen size
        // first. The centre then goes from the node's own rectangle to the canvas and from there
        // to the screen. A node without a canvas or placement gives {0, 0}.
        if (canvas) canvas->layout(game->input().screenSize());
        const eng::UiPlacement* at = canvas ? canvas->placementOf(n) : nullptr;
        return at ? canvas->canvasToScreen(at->toCanvas.apply(at->rect.center())) : eng::Vec2{};
    }
    eng::Vec2 worldUnder(eng::Vec2 screen, float depth) {
        const auto* camera = scene().service<eng::Camera>();
        // The depth has to match the one used for the thing compared: the tests pass 0 for strikes
        // and fired skills, and 10 for the preview and the aim marker.
        return camera->screenToWorld({screen.x, screen.y, depth}, game->input().screenSize()).xy();
    }
    void tap(eng::Vec2 at) {
        // Press and release get a frame each, so the input sees them as two separate events.
        game->input().pointerDown(at);
        frames(1);
        game->input().pointerUp(at);
        frames(1);
    }
    // Reads the game's slow-down: 0 is normal speed, 0.9 is the value while a skill is armed or
    // its card is held open.
    float pause() const { return hub->pauseNum; }
};

using CommonAttack = AttackInput;

TEST_F(CommonAttack, EachAttackCostsEnergyAndWaitsForIt) {
    auto& battle = quietBattle();
    battle.inBattle = true;
    // An attack costs 100, so 150 pays for one and leaves 50, too little for a second.
    battle.changeAttackEnergy(2, 150);
    battle.touchEvent({1, 1});
    EXPECT_FLOAT_EQ(battle.attackEnergyNow, 50);
    battle.touchEvent({1, 1});
    EXPECT_FLOAT_EQ(battle.attackEnergyNow, 50) << "too little energy: no attack, nothing spent";
    const std::size_t strikes = visualsNamed("attackHit").size();
    EXPECT_EQ(strikes, 1u);
    // At 60 frames a second, 8 frames bring about 53, which lifts 50 to about 103, just over the
    // price. The first strike's visual is still there, hence the count of 2 below.
    frames(8);  // 400 a second: 50 more in an eighth of a second
    battle.touchEvent({1, 1});
    EXPECT_EQ(visualsNamed("attackHit").size(), 2u);
}

// Statue skills that fire on attacks: only activeType 1, from the point their caster names,
// and none while the challenge forbids them or when the attack itself did not happen.
TEST_F(CommonAttack, StatueSkillsFireWithEveryAttack) {
    struct Case {
        int caster;
        bool allowed;
        float energy;
        std::vector<eng::Vec2> from;  // where the statue skill's visual appears (its target mode 7)
    };
    const eng::Vec2 touch{2, 3};
    // Casters 0, 4 and 5 start the skill at the touch, at x = -12 on the touch's height, and at y
    // = -8 under the touch. Caster 2 does not fire here. In the last two cases the skill is
    // forbidden or the attack cannot be paid, since 50 is less than 100.
    const Case cases[] = {
        {0, true, 1000, {touch}},
        {4, true, 1000, {{-12, touch.y}}},
        {5, true, 1000, {{touch.x, -8}}},
        {2, true, 1000, {}},
        {0, false, 1000, {}},
        {0, true, 50, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "caster " << c.caster << (c.allowed ? "" : ", forbidden") << ", energy "
                     << c.energy);
        fixtureSkill(kStatueSkill, 1, 1, c.caster).target = 7;
        // Serves as a counter-check: if attacks set it off too, there would be one visual more
        // than the case expects.
        fixtureSkill(kStatueSkill + 1, 1, 0, 0).target = 7;  // not set off by attacks
        auto& battle = quietBattle({{kStatueSkill, 0}, {kStatueSkill + 1, 0}});
        battle.canStatueSkill = c.allowed;
        battle.changeAttackEnergy(2, c.energy);
        battle.useCommonAttack(touch);
        const auto at = visualsNamed("holyHit");
        ASSERT_EQ(at.size(), c.from.size());
        for (std::size_t i = 0; i < at.size(); ++i) {
            EXPECT_NEAR(at[i].x, c.from[i].x, 1e-4f);
            EXPECT_NEAR(at[i].y, c.from[i].y, 1e-4f);
        }
        // The next case starts its own battle, so this one is removed first, and the frame
        // completes the removal; otherwise its visuals and skills would remain beside the new
        // ones.
        scene().destroy(battle.node());
        frames(1);
    }
}

TEST_F(CommonAttack, TheAttackButtonStrikesAtTheAimMarker) {
    auto& battle = quietBattle({}, true);
    battle.commonAttackWarningNode->setPosition({3, 2, 0});
    battle.rockerNode->setAnchoredPosition({0, 0});
    battle.useCommonAttackButtonEvent();
    ASSERT_EQ(visualsNamed("attackHit").size(), 1u);
    // The frame loop moves the marker back to where the stick aims, the screen centre.
    EXPECT_NEAR(visualsNamed("attackHit")[0].x, 3, 1e-4f);
}

TEST_F(CommonAttack, TheAngleControlTurnsItsLine) {
    auto& battle = quietBattle();
    auto& bar = battle.angleControl->addComponent<eng::Slider>();
    for (const auto& [value, angle] : {std::pair{0.0f, 60.0f}, {1.0f, -60.0f}, {0.5f, 0.0f}}) {
        bar.setValue(value, false);
        battle.onAngleChange();
        EXPECT_FLOAT_EQ(battle.angleNow, angle);
        EXPECT_FLOAT_EQ(battle.lineNode->localRotation(), angle);
    }
}

using HandSkills = AttackInput;

TEST_F(HandSkills, ArmingSlowsTheGameUntilTheSkillIsFiredOrDropped) {
    fixtureSkill(kAimed, 0, 0, 0);
    fixtureSkill(kAimed + 1, 0, 0, 0);
    auto& battle = quietBattle({{kAimed, 0}, {kAimed + 1, 0}}, true);
    ASSERT_EQ(battle.handSkillEnergyNow.size(), 2u);
    // Two full charges each, so a refusal to arm could not come from lacking energy. No frame runs
    // in this test, so the energies compared below cannot recover in between.
    battle.handSkillEnergyNow = {2000, 2000};

    battle.skillButtonEvent(0);
    EXPECT_EQ(battle.useNow, 0);
    EXPECT_FLOAT_EQ(pause(), 0.9f);
    EXPECT_FALSE(battle.commonAttackWarningNode->activeSelf());
    EXPECT_TRUE(battle.handSkillTips->activeSelf());

    battle.skillButtonEvent(1);
    EXPECT_EQ(battle.useNow, 1) << "another button arms instead";
    // Switching from one armed skill to another must not add a second slow-down: 0.9 stays 0.9,
    // and the single disarming afterwards brings it back to 0.
    EXPECT_FLOAT_EQ(pause(), 0.9f) << "still one slow-down";

    battle.skillButtonEvent(1);
    EXPECT_EQ(battle.useNow, -1) << "a second tap disarms";
    EXPECT_FLOAT_EQ(pause(), 0);
    EXPECT_TRUE(battle.commonAttackWarningNode->activeSelf());
    EXPECT_FALSE(battle.handSkillTips->activeSelf());

    battle.skillButtonEvent(0);
    // Remembered to show that the press spends nothing at all: neither attack energy nor the
    // charge of the armed skill.
    const float energy = battle.attackEnergyNow;
    battle.useCommonAttackButtonEvent();
    EXPECT_EQ(battle.useNow, -1) << "the attack button only disarms";
    EXPECT_FLOAT_EQ(pause(), 0);
    EXPECT_FLOAT_EQ(battle.attackEnergyNow, energy);
    EXPECT_FLOAT_EQ(battle.handSkillEnergyNow[0], 2000);
}

TEST_F(HandSkills, AnArmedSkillFiresAtTheTouchInsteadOfAnAttack) {
    fixtureSkill(kAimed, 0, 0, 0);
    auto& battle = quietBattle({{kAimed, 0}});
    battle.handSkillEnergyNow = {1500};
    battle.skillButtonEvent(0);
    const float energy = battle.attackEnergyNow;
    // The armed skill takes the touch over: no strike appears, the attack energy is untouched, and
    // the skill pays one charge, 1500 - 1000 = 500.
    battle.touchEvent({2, 4});
    EXPECT_FLOAT_EQ(battle.attackEnergyNow, energy);
    EXPECT_TRUE(visualsNamed("attackHit").empty());
    ASSERT_EQ(visualsNamed("holyHit").size(), 1u);
    EXPECT_NEAR(visualsNamed("holyHit")[0].x, 2, 1e-4f);
    EXPECT_FLOAT_EQ(battle.handSkillEnergyNow[0], 500);
    EXPECT_EQ(battle.useNow, -1);
    EXPECT_FLOAT_EQ(pause(), 0);
    // The lamps show the charge that is left; without a full charge the button is inactive.
    eng::Node& back = *battle.handSkillButtonBack[0];
    // Each lamp stands for one charge of 1000. With 500 left the first is half lit and the second
    // dark; 1500 would light the first fully and the second by half.
    EXPECT_FLOAT_EQ(back.find("timesLight0/light")->getComponent<eng::Image>()->fillAmount, 0.5f);
    EXPECT_FLOAT_EQ(back.find("timesLight1/light")->getComponent<eng::Image>()->fillAmount, 0);
    EXPECT_FALSE(battle.handSkillButtonNode[0]->getComponent<eng::Button>()->interactable);
    battle.skillButtonEvent(0);
    EXPECT_EQ(battle.useNow, -1) << "half a charge cannot arm";
}

TEST_F(HandSkills, ASkillThatFiresAtOnceNeverArms) {
    // With activeType 1 a hand skill needs no aim: the button press itself fires it, and caster 1
    // lets it start at the statue.
    fixtureSkill(kAtOnce, 0, 1, 1).target = 7;
    auto& battle = quietBattle({{kAtOnce, 0}});
    battle.handSkillEnergyNow = {1000};
    battle.skillButtonEvent(0);
    EXPECT_EQ(battle.useNow, -1);
    EXPECT_FLOAT_EQ(pause(), 0);
    ASSERT_EQ(visualsNamed("holyHit").size(), 1u);
    EXPECT_NEAR(visualsNamed("holyHit")[0].x, statueAt.x, 1e-4f);
    // The single charge is spent by the press, without the skill ever having been armed.
    EXPECT_FLOAT_EQ(battle.handSkillEnergyNow[0], 0);
    // Asking for the preview while nothing is armed must not create one.
    battle.showYujing();
    EXPECT_FALSE(battle.yujingNode);
}

TEST_F(HandSkills, AWaveStartsWithOneChargeOrTwoWithTheRecoveryBonus) {
    fixtureSkill(kAimed, 0, 0, 0);
    auto& battle = quietBattle({{kAimed, 0}});
    // The wave gives one charge of 1000, and one frame of recovery has been added since: 1000 in
    // 30 seconds at 60 frames a second, about 0.56.
    EXPECT_FLOAT_EQ(battle.handSkillEnergyNow.at(0), 1000 + 1000.0f / 30 / 60);
    battle.handSkillEnergyRecoverRatio = 1;
    // Takes away more than there is; the energy stops at 0 instead of going negative. A bonus of 1
    // doubles the recovery, so 15 seconds refill 1000, where 30 were needed without it.
    battle.changeSkillTimes(0, -2000);
    frames(15 * 60);
    EXPECT_NEAR(battle.handSkillEnergyNow[0], 1000, 1);
}

// The recovery bonus comes from a blessing, cast again at the wave start before the charges.
TEST_F(HandSkills, WithTheRecoveryBlessingAWaveStartsWithTwoCharges) {
    fixtureSkill(kAimed, 0, 0, 0);
    auto& blessing = fixtureSkill(kBlessing, 2, 0, 0);
    blessing.effectGfx.clear();
    blessing.effect = {{0, 0, 9, 19, 0, 1}};
    auto& battle = quietBattle({{kAimed, 0}, {kBlessing, 0}});
    EXPECT_EQ(battle.handSkillEnergyRecoverRatio, 1);
    // The order matters: if the charges were given before the blessing took effect, the wave would
    // begin with 1000. Two charges are also the ceiling, so the frame of recovery seen in the test
    // above adds nothing here.
    EXPECT_NEAR(battle.handSkillEnergyNow.at(0), 2000, 1e-3f);
}

TEST_F(HandSkills, EverySlotKeepsOnePairOfLampsOverTheWaves) {
    fixtureSkill(kAimed, 0, 0, 0);
    auto& battle = quietBattle({{kAimed, 0}});
    for (int wave = 2; wave <= 3; ++wave) {
        // Repeats what starting a wave takes: leaving the battle state, closing the announcement,
        // switching the enemies off again and letting the same seven frames pass.
        battle.inBattle = false;
        battle.waveNum = wave;
        battle.closeNewWaveTips();
        battle.shuaNumCount = 0;
        frames(7);
    }
    eng::Node& back = *battle.handSkillButtonBack[0];
    // Lamps added anew at each wave would make six children after three waves.
    EXPECT_EQ(back.childCount(), 2u);
    EXPECT_FLOAT_EQ(back.find("timesLight0/light")->getComponent<eng::Image>()->fillAmount, 1);
}

using TouchLayer = AttackInput;

TEST_F(TouchLayer, ATapOnTheBattlefieldAttacksWhereItEnded) {
    auto& battle = quietBattle();
    const eng::Vec2 at{700, 420};
    battle.changeAttackEnergy(3, 0);
    tap(at);
    EXPECT_FALSE(battle.yujingNode) << "no preview without an armed skill";
    const auto strikes = visualsNamed("attackHit");
    ASSERT_EQ(strikes.size(), 1u);
    // The expected point is the tap's screen position carried into the world, so the test holds
    // for whatever camera the scene has.
    const eng::Vec2 want = worldUnder(at, 0);
    EXPECT_NEAR(strikes[0].x, want.x, 1e-3f);
    EXPECT_NEAR(strikes[0].y, want.y, 1e-3f);
}

TEST_F(TouchLayer, TheArmedSkillsPreviewFollowsTheFingerUntilRelease) {
    fixtureSkill(kAimed, 0, 0, 0);
    auto& battle = quietBattle({{kAimed, 0}});
    battle.skillButtonEvent(0);
    ASSERT_EQ(battle.useNow, 0);
    // While a skill is armed, the press alone brings up the preview; nothing is fired before the
    // release.
    game->input().pointerDown({600, 400});
    frames(1);
    ASSERT_TRUE(battle.yujingNode);
    EXPECT_EQ(battle.yujingNode->name(), "circleWarning");
    EXPECT_NEAR(battle.yujingNode->localScale().x, 2, 1e-4f);
    game->input().pointerMove({700, 450});
    frames(1);
    game->input().pointerMove({760, 470});
    frames(1);
    // The preview is compared at depth 10 while it follows the finger, the fired skill below at
    // depth 0.
    const eng::Vec2 followed = worldUnder({760, 470}, 10);
    EXPECT_NEAR(battle.yujingNode->position().x, followed.x, 1e-3f);
    game->input().pointerUp({760, 470});
    frames(1);
    // One release does three things: it removes the preview, fires the skill where the finger left
    // the screen, and disarms it.
    EXPECT_FALSE(battle.yujingNode);
    EXPECT_EQ(battle.useNow, -1);
    ASSERT_EQ(visualsNamed("holyHit").size(), 1u);
    EXPECT_NEAR(visualsNamed("holyHit")[0].x, worldUnder({760, 470}, 0).x, 1e-3f);
}

// The bar's buttons through the event system: a short tap on a hand button arms its skill, and
// the stick's attack button then only disarms it.
TEST_F(TouchLayer, ButtonsTakeTheirTapsBeforeTheBattlefield) {
    fixtureSkill(kAimed, 0, 0, 0);
    auto& battle = quietBattle({{kAimed, 0}}, true);
    // The controls must be active for the attack button to be laid out and to receive taps.
    battle.controlParent->setActive(true);
    tap(screenCentre(*battle.handSkillButtonNode[0]));
    EXPECT_EQ(battle.useNow, 0);
    EXPECT_TRUE(visualsNamed("attackHit").empty()) << "the tap did not reach the battlefield";
    frames(3);
    // The same button is tapped twice: the first tap finds an armed skill and just drops it, the
    // second finds none and attacks.
    tap(screenCentre(*battle.controlParent->child("attackButton")));
    EXPECT_EQ(battle.useNow, -1);
    EXPECT_TRUE(visualsNamed("attackHit").empty());
    tap(screenCentre(*battle.controlParent->child("attackButton")));
    EXPECT_EQ(visualsNamed("attackHit").size(), 1u) << "unarmed, the button attacks at the marker";
}

using Stick = AttackInput;

TEST_F(Stick, TheKnobStaysOnItsPadAndSpringsBack) {
    auto& battle = quietBattle({}, true);
    eng::Node& knob = *battle.rockerNode;
    frames(1);
    const eng::Vec2 centre = screenCentre(knob);
    const eng::Vec2 pad = knob.parent()->rect().size;
    game->input().pointerDown(centre);
    frames(1);
    game->input().pointerMove(centre + eng::Vec2{20, 10});
    frames(1);
    // Far outside the pad, so the knob has to stop at its edge. Each axis is limited separately to
    // half the pad's size, which puts the knob in the lower right corner instead of on a circle.
    game->input().pointerMove(centre + eng::Vec2{900, -700});
    frames(1);
    EXPECT_FLOAT_EQ(knob.rect().anchoredPosition.x, pad.x / 2);
    EXPECT_FLOAT_EQ(knob.rect().anchoredPosition.y, -pad.y / 2);
    frames(1);
    // The marker aims at the screen's lower right corner.
    const eng::Vec2 corner = worldUnder({game->input().screenSize().x, 0}, 10);
    EXPECT_NEAR(battle.commonAttackWarningNode->position().x, corner.x, 1e-3f);
    game->input().pointerUp(centre + eng::Vec2{900, -700});
    frames(1);
    EXPECT_FLOAT_EQ(knob.rect().anchoredPosition.x, 0);
    EXPECT_FLOAT_EQ(knob.rect().anchoredPosition.y, 0);
    // The thumb let go: the aim stays where it was put, for the attack button to fire at.
    frames(2);
    EXPECT_NEAR(battle.commonAttackWarningNode->position().x, corner.x, 1e-3f);
    EXPECT_NEAR(battle.commonAttackWarningNode->position().y, corner.y, 1e-3f);
    // The next wave, once it starts, aims at the centre again.
    battle.newWave();
    battle.closeNewWaveTips();
    frames(1);
    const eng::Vec2 middle = worldUnder(game->input().screenSize() * 0.5f, 10);
    EXPECT_NEAR(battle.commonAttackWarningNode->position().x, middle.x, 1e-3f);
}

// Two thumbs: the stick under the left one, the attack button under the right, clear of each
// other, of the hand skills' slots and of the weather buttons.
TEST_F(Stick, TheAttackButtonSitsUnderTheRightThumb) {
    auto& battle = quietBattle({}, true);
    battle.controlParent->setActive(true);
    frames(1);
    const eng::Vec2 screen = game->input().screenSize();
    // These calls also lay out the canvas, which box() below depends on: it reads placements
    // without computing them.
    const eng::Vec2 pad = screenCentre(*battle.rockerNode->parent());
    const eng::Vec2 attack = screenCentre(*battle.controlParent->child("attackButton"));
    EXPECT_LT(pad.x, screen.x / 4);
    EXPECT_GT(attack.x, screen.x * 3 / 4);
    EXPECT_LT(attack.y, screen.y / 2) << "within reach of the thumb";
    auto* canvas = battle.controlParent->getComponentInParent<eng::Canvas>();
    auto box = [&](const eng::Node& n) {
        const eng::UiPlacement* at = canvas->placementOf(n);
        const eng::Rect r = at->rect;
        // Carries two opposite corners of the node's rectangle over to canvas space, so that boxes
        // of nodes with different parents can be compared. This holds for nodes that are not
        // rotated.
        const eng::Vec2 lo = at->toCanvas.apply({r.x, r.y}), hi = at->toCanvas.apply({r.x + r.width, r.y + r.height});
        return eng::Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    };
    auto overlaps = [](const eng::Rect& a, const eng::Rect& b) {
        // Two boxes overlap when their ranges cross on both axes. The comparison is strict, so
        // boxes that merely touch at an edge count as clear of each other.
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    const eng::Rect button = box(*battle.controlParent->child("attackButton"));
    std::vector<const eng::Node*> others{battle.rockerNode->parent()};
    for (const auto& n : battle.handSkillBackNode) others.push_back(n.get());
    for (const char* w : {"rain", "snow", "wind"})
        others.push_back(battle.UIParent->child("weatherParent")->child(w));
    for (const eng::Node* n : others) {
        // A child that is not found by name is null, so this check has to come before the pointer
        // is used.
        ASSERT_NE(n, nullptr);
        EXPECT_FALSE(overlaps(button, box(*n))) << n->path();
    }
}

using SkillBar = AttackInput;

TEST_F(SkillBar, SlotsShowWhatIsOwnedInItsLevelColour) {
    fixtureSkill(kAimed, 0, 0, 0);
    fixtureSkill(kStatueSkill, 1, 1, 0);
    fixtureSkill(kBlessing, 2, 0, 0).effectGfx.clear();
    // The second number of each pair is the level, and it picks the frame's colour. The three
    // skills have the levels 1, 0 and 2, so each colour is seen once.
    auto& battle = quietBattle({{kAimed, 1}, {kStatueSkill, 0}, {kBlessing, 2}});
    battle.enemyBless = {3, 7};
    battle.renewSkillShow();
    // Icons replaced by a redraw leave with the frame; counting the children before it could
    // include the old ones.
    frames(1);
    auto frameColour = [](const eng::Handle<eng::Node>& n) {
        return n->getComponent<eng::Image>()->color;
    };
    EXPECT_TRUE(battle.handSkillButtonNode[0]->activeSelf());
    EXPECT_EQ(battle.handSkillButtonNode[0]->getComponent<eng::Image>()->sprite, "skillLightning");
    EXPECT_EQ(frameColour(battle.handSkillBackNode[0]).g, 50 / 255.0f) << "level 1 is purple";
    EXPECT_FALSE(battle.handSkillButtonNode[1]->activeSelf());
    EXPECT_EQ(frameColour(battle.handSkillBackNode[1]).r, 200 / 255.0f) << "an empty slot is grey";
    EXPECT_EQ(frameColour(battle.statueSkillBackNode[0]).g, 189 / 255.0f) << "level 0 is blue";
    ASSERT_EQ(battle.selfBlessSkillParent->childCount(), 1u);
    EXPECT_EQ(battle.selfBlessSkillParent->child(std::size_t{0})
                  ->find("back")
                  ->getComponent<eng::Image>()
                  ->color.g,
              154 / 255.0f)
        << "level 2 is orange";
    ASSERT_EQ(battle.enemyBlessSkillParent->childCount(), 2u);
    eng::Node& second = *battle.enemyBlessSkillParent->child(std::size_t{1});
    // The first icon sits at -34 and each further one 68 to the left, so the second is at -102.
    EXPECT_FLOAT_EQ(second.rect().anchoredPosition.x, -34 - 68);  // a step left of the first
    EXPECT_EQ(second.find("icon")->getComponent<eng::Image>()->sprite, "enemyBless7");
    // A redraw replaces the icons instead of adding to them.
    battle.renewSkillShow();
    frames(1);
    EXPECT_EQ(battle.enemyBlessSkillParent->childCount(), 2u);
}

TEST_F(SkillBar, ALongPressBetweenWavesSlowsNothing) {
    fixtureSkill(kAimed, 0, 0, 0);
    auto& battle = quietBattle({{kAimed, 0}});
    battle.inBattle = false;
    battle.renewSkillShow();
    // The press goes straight to the button's handler, without the event system, so the test
    // controls exactly how long it is held.
    auto& press = *battle.handSkillButtonNode[0]->getComponent<game::buttonEvent>();
    eng::PointerEventData e;
    press.onPointerDown(e);
    EXPECT_FLOAT_EQ(pause(), 0);
    press.onPointerUp(e);
    battle.inBattle = true;
    battle.renewSkillShow();
    press.onPointerDown(e);
    // Held for 40 frames, two thirds of a second, which makes it a long press and opens the card.
    frames(40);
    EXPECT_FLOAT_EQ(pause(), 0.9f) << "held in battle: the card shows with the slow-down";
    press.onPointerUp(e);
    EXPECT_FLOAT_EQ(pause(), 0);
    EXPECT_EQ(battle.useNow, -1) << "a long press never arms";
}

}  // namespace
