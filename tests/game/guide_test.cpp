#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "support/battle.h"
#include "support/taps.h"

namespace {

using test::BattleTest;

class Guide : public BattleTest {
protected:
    eng::Node* overlay() { return hub->guideNode.get(); }
    void pressTalkButton() { hub->guideTalkButton->getComponent<eng::Button>()->onClick.invoke(); }
    void pressHighlight() { hub->guideButton->getComponent<eng::Button>()->onClick.invoke(); }

    eng::Rect onScreen(const eng::Node& n) { return test::onScreen(*game, n); }
    eng::Rect onScreen(const std::string& path) {
        eng::Node* n = scene().find(path);
        EXPECT_NE(n, nullptr) << path;
        return n ? onScreen(*n) : eng::Rect{};
    }
    void openHomeScreen() {
        sc->UIParent->setActive(true);
        sc->changeGameMode(true);
    }
    // The tutorial battle, its skills granted, as its chain 300 finds it.
    void startTheTutorialBattle() {
        sc->guideStep = 1;
        start(0);
        gc->getASkill(1006, std::nullopt, 0);
        gc->getASkill(3009, std::nullopt, 0);
        frames(1);
    }
    // The statue's body on the screen, in pixels.
    static constexpr const char* kStatue = "the statue";
    eng::Rect statueOnScreen() {
        const eng::Node& seat = statue().node();
        const auto* body = seat.getComponent<eng::BoxCollider>();
        const auto* camera = scene().service<eng::Camera>();
        if (!body || !camera) return {};
        const eng::Vec2 centre = seat.position().xy() + body->offset;
        const eng::Vec2 screen = test::screenSize(*game);
        const eng::Vec3 low = camera->worldToScreen(
            {centre.x - body->size.x / 2, centre.y - body->size.y / 2, 0}, screen);
        const eng::Vec3 high = camera->worldToScreen(
            {centre.x + body->size.x / 2, centre.y + body->size.y / 2, 0}, screen);
        return {low.x, low.y, high.x - low.x, high.y - low.y};
    }
    // The way on from the step shown, tapped as a player would: the talk box's button, or the
    // highlighted control when the step has none.
    bool tapTheWayOn() {
        eng::Node& way =
            hub->guideTalkButton->activeInHierarchy() ? *hub->guideTalkButton : *hub->guideButton;
        return test::tap(*game, way, "the way on from step " + std::to_string(hub->guideNow()));
    }
};

// Every step of every chain, walked by tapping: its talk box, the box's button and its
// highlight lie wholly on the screen, wherever the control it points at sits.
TEST_F(Guide, EveryStepKeepsItsTalkBoxButtonAndHighlightOnTheScreen) {
    std::set<int> shown;
    auto walkFrom = [&](int entry) {
        hub->goGuide(entry);
        while (hub->guideNow() != -1) {
            const int step = hub->guideNow();
            SCOPED_TRACE("step " + std::to_string(step));
            shown.insert(step);
            EXPECT_TRUE(test::wholeOnScreen(*game, onScreen(*hub->guideTalkNode)));
            if (hub->guideTalkButton->activeInHierarchy()) {
                EXPECT_TRUE(test::wholeOnScreen(*game, onScreen(*hub->guideTalkButton)));
            }
            if (const eng::Rect light = onScreen(*hub->guideLight);
                light.width > 0 && light.height > 0) {
                EXPECT_TRUE(test::wholeOnScreen(*game, light));
            }
            if (!tapTheWayOn() || hub->guideNow() == step) return;  // stuck there
        }
    };
    openHomeScreen();
    walkFrom(600);
    walkFrom(100);  // ends by pressing the start button
    startTheTutorialBattle();
    for (int entry : {200, 300, 400, 500}) walkFrom(entry);

    std::set<int> everyStep;
    for (const auto& [id, step] : hub->guideConfig) everyStep.insert(id);
    EXPECT_EQ(shown, everyStep);
}

// However far a step's numbers put its talk box or highlight past an edge, the tutorial pulls
// them back wholly onto the screen, shrinking a highlight larger than the screen.
TEST_F(Guide, WhatAStepPlacesPastAnEdgeIsPulledBackOnTheScreen) {
    struct Placed {
        int step;  // 601..608 point at controls in the corners, 200 and 300 at free areas
        std::vector<int> pos, size, talkPos;
    };
    openHomeScreen();
    for (const Placed& p : std::vector<Placed>{{601, {0, 0}, {20, 20}, {-900, 0}},
                                               {603, {0, 0}, {20, 20}, {900, -300}},
                                               {607, {0, 0}, {20, 20}, {0, 500}},
                                               {608, {400, 300}, {20, 20}, {-200, 200}},
                                               {200, {0, 0}, {1500, 900}, {0, -600}},
                                               {300, {-900, 500}, {200, 100}, {800, 400}}}) {
        SCOPED_TRACE("step " + std::to_string(p.step));
        game::guideMeta& step = hub->guideConfig.at(p.step);
        step.pos = p.pos;
        step.size = p.size;
        step.talkPos = p.talkPos;
        hub->goGuide(p.step);
        EXPECT_TRUE(test::wholeOnScreen(*game, onScreen(*hub->guideTalkNode)));
        EXPECT_TRUE(test::wholeOnScreen(*game, onScreen(*hub->guideTalkButton)));
        EXPECT_TRUE(test::wholeOnScreen(*game, onScreen(*hub->guideLight)));
        EXPECT_TRUE(test::wholeOnScreen(*game, onScreen(*hub->guideButton)));
    }
}

// Each highlight frames the controls its text speaks of, snugly, and the talk box leaves them
// in sight.
TEST_F(Guide, EachHighlightFramesTheControlsItsTextNames) {
    struct Framed {
        int step;
        std::vector<std::string> controls;
    };
    const std::string home = "homeCanvas/UIParent/";
    const std::string battle = "gameParent/mainGame/battleCanvas/UIParent/";
    const std::string choice = battle + "chooseSkillParent/chooseSkill/";
    const std::string hand = battle + "handSkillButtonParent/handSkillBack";
    const std::string statue = battle + "statueSkillButtonParent/statueSkillBack";
    const std::string weather = battle + "weatherParent/";
    auto check = [&](const Framed& f) {
        SCOPED_TRACE("step " + std::to_string(f.step));
        hub->goGuide(f.step);
        const eng::Rect light = onScreen(*hub->guideLight);
        const eng::Rect talk = onScreen(*hub->guideTalkNode);
        eng::Rect all =
            f.controls.front() == kStatue ? statueOnScreen() : onScreen(f.controls.front());
        for (const std::string& path : f.controls) {
            SCOPED_TRACE(path);
            const eng::Rect control = path == kStatue ? statueOnScreen() : onScreen(path);
            ASSERT_GT(control.width, 0) << "not shown";
            EXPECT_TRUE(test::inside(light, control));
            EXPECT_FALSE(test::overlap(talk, control)) << "the talk box covers it";
            const float right = std::max(all.x + all.width, control.x + control.width);
            const float top = std::max(all.y + all.height, control.y + control.height);
            all.x = std::min(all.x, control.x);
            all.y = std::min(all.y, control.y);
            all.width = right - all.x;
            all.height = top - all.y;
        }
        // The frame itself stays in sight too: a talk box over it hides what it points at.
        EXPECT_FALSE(test::overlap(talk, light)) << "the talk box covers the highlight";
        // Snug: no more than a little frame around them.
        constexpr float kFrame = 40;
        EXPECT_TRUE(test::inside(
            {all.x - kFrame, all.y - kFrame, all.width + 2 * kFrame, all.height + 2 * kFrame},
            light))
            << "the highlight spreads far beyond them";
    };

    openHomeScreen();
    for (const Framed& f : std::vector<Framed>{{102, {home + "rightButton"}},
                                               // The record under the start button is framed
                                               // with it, not cut through.
                                               {103, {home + "startButton", home + "startButton/back"}},
                                               {104, {home + "startButton", home + "startButton/back"}},
                                               {601, {home + "talentButton"}},
                                               {602, {home + "talentButton"}},
                                               {603, {home + "hardButton"}},
                                               {604, {home + "hardButton"}},
                                               {605, {home + "startButton", home + "startButton/back"}},
                                               {606, {home + "startButton", home + "startButton/back"}},
                                               {607, {home + "achieveButton"}},
                                               {608, {home + "settingButton"}}})
        check(f);

    startTheTutorialBattle();
    for (const Framed& f : std::vector<Framed>{
             {202, {kStatue, battle + "selfBloodBar"}},
             {301, {hand + "0", hand + "1", hand + "2", hand + "3", hand + "4"}},
             {302, {statue + "0", statue + "1", statue + "2", statue + "3", statue + "4"}},
             {303, {weather + "rain", weather + "snow", weather + "wind"}}})
        check(f);

    gc->setChooseSkillNode(0, [] {});
    frames(1);
    check({400, {choice + "skill0", choice + "skill1", choice + "skill2"}});
    check({401, {choice + "reRoll", choice + "jump"}});
    scene().destroy(*scene().find(battle + "chooseSkillParent/chooseSkill"));

    gc->setNPCGroup(false);
    frames(1);
    eng::Node* nextWave = scene().find(battle + "npcParent/npcButton");
    ASSERT_NE(nextWave, nullptr);
    ASSERT_EQ(nextWave->child("text")->getComponent<eng::Label>()->text,
              hub->getLocalString("nextWave"));
    check({502, {battle + "npcParent/npcButton"}});
}

TEST_F(Guide, TheTalkButtonLeadsThroughTheChainAndItsEndReleasesEveryPause) {
    hub->changePause(1);
    hub->changePause(1);
    hub->goGuide(300);
    EXPECT_TRUE(overlay()->activeSelf());
    EXPECT_EQ(hub->guideTalkText->text, hub->getLocalString("guideTalkText300"));
    for (int step : {301, 302, 303}) {
        pressTalkButton();
        EXPECT_EQ(hub->guideNow(), step);
    }
    pressTalkButton();  // 303 ends the chain
    EXPECT_FALSE(overlay()->activeSelf());
    EXPECT_FLOAT_EQ(scene().clock().timeScale(), 1);
}

// A step without a talk button moves on when the highlighted control itself is pressed.
TEST_F(Guide, AHighlightedControlIsPressedThroughTheHighlight) {
    sc->UIParent->setActive(true);
    int presses = 0;
    sc->UIParent->find("rightButton")->getComponent<eng::Button>()->addListener([&] { ++presses; });
    hub->goGuide(102);
    ASSERT_EQ(hub->getLocalString("guideTalkButtonText102") == "0",
              !hub->guideTalkButton->activeSelf());
    hub->goGuide(104);  // the start button, pressed through the highlight
    EXPECT_FALSE(hub->guideTalkButton->activeSelf());
    EXPECT_TRUE(hub->guideButton->getComponent<eng::Button>()->interactable);
    game->store().save("haveSaveData", false);
    pressHighlight();
    EXPECT_FALSE(overlay()->activeSelf());  // 104 ends its chain
    // and the start button opened the way into a new run
    EXPECT_NE(sc->UIParent->child("chooseStartSkillNode"), nullptr);
    EXPECT_EQ(presses, 0);
}

TEST_F(Guide, ProgressStepsRecordTheTutorial) {
    for (const auto& [step, recorded] : {std::pair{502, 2}, std::pair{609, 3}}) {
        sc->guideStep = 1;
        hub->goGuide(step);
        pressTalkButton();
        EXPECT_EQ(sc->guideStep, recorded);
        EXPECT_EQ(game->store().load<std::int32_t>("guideStep"), recorded);
    }
}

}  // namespace
