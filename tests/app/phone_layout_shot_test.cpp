// The interface on a phone (844x390 CSS pixels at a pixel ratio of 3) and in a 1080p window,
// in each of the four languages: text at least 12 CSS pixels, every control on the phone at
// least 44 CSS pixels a side, the battle's controls clear of the field's middle and wholly on
// the screen, and a boss's bar and name on the screen. The pictures (the home, its talents and
// curses, the tutorial, the skill choice, the ally offer, the results and the settings) are kept
// with IDOLGUARD_KEEP_SHOTS for looking at, at 1280x720 too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/pointer.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "support/shots.h"
#include "support/taps.h"
#include "support/temp_dir.h"

namespace {

struct Screen {
    const char* name;
    int width, height;
    float pixelRatio;
    bool phone;
};

const Screen kScreens[] = {
    {"844x390", 844, 390, 3, true},
    {"1920x1080", 1920, 1080, 1, false},
    {"1280x720", 1280, 720, 1, false},
};
constexpr const char* kLanguages[] = {"sch", "tch", "en", "jp"};

struct Case {
    Screen screen;
    const char* language;
};

std::vector<Case> cases(bool withDesktop720) {
    std::vector<Case> all;
    for (const Screen& s : kScreens)
        if (withDesktop720 || s.width != 1280)
            for (const char* l : kLanguages) all.push_back({s, l});
    return all;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string n = std::string(info.param.screen.name) + "_" + info.param.language;
    for (char& c : n)
        if (c == 'x') c = '_';
    return n;
}

// A returning player's game at that size and in that language, the stick shown.
struct Phone {
    test::TempDir dir;
    std::unique_ptr<app::App> game;
    Case c;

    explicit Phone(const Case& at, std::int32_t guideStep = 3) : c(at) {
        app::Options o = test::pictureOptions(dir.path(), 5);
        o.width = at.screen.width;
        o.height = at.screen.height;
        o.pixelRatio = at.screen.pixelRatio;
        test::returningPlayer(o, [&](eng::Store& store) {
            store.save("guideStep", guideStep);
            store.save("showRocker", true);
            store.save("language", std::string_view(at.language));
        });
        game = std::make_unique<app::App>(o);
        EXPECT_TRUE(game->init());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    game::startControl& home() { return *game->scene().find("startGame")->getComponent<game::startControl>(); }
    game::gameControl* battle() {
        eng::Node* n = game->scene().find("gameParent/mainGame");
        return n ? n->getComponent<game::gameControl>() : nullptr;
    }
    // A story battle started from the home, `settle` frames in, its wave notice closed.
    game::gameControl* battleStarted(int settle = 10) {
        home().createBattle({}, false);
        frames(settle);
        game::gameControl* gc = battle();
        if (gc) gc->closeNewWaveTips();
        return gc;
    }
    void keepShot(const std::string& what) {
        const auto shot = dir.path() / (what + "_" + c.screen.name + "_" + c.language + ".png");
        ASSERT_TRUE(game->writeScreenshot(shot.string()));
        test::keep(shot);
    }
    float cssPerPixel() const { return 1 / c.screen.pixelRatio; }
};

// How tall a label's text is drawn, in screen pixels: whole multiples of the 16-pixel font.
float drawnTextPixels(const eng::Canvas& canvas, const eng::Node& n, const eng::Label& label) {
    const eng::UiPlacement* at = canvas.placementOf(n);
    const float nodeScale = at ? std::hypot(at->toCanvas.c, at->toCanvas.d) : 1;
    const float asked = canvas.scale() * nodeScale * static_cast<float>(label.fontSize) / 16;
    return 16 * std::max(1.0f, std::floor(asked + 1e-4f));
}

bool takesPointer(const eng::Node& n) {
    for (const auto& c : n.components())
        if (c->enabled() && dynamic_cast<const eng::PointerHandler*>(c.get())) return true;
    return false;
}

template <class F>
void forEachShown(eng::Node& n, F&& f) {
    if (!n.activeInHierarchy()) return;
    f(n);
    for (std::size_t i = 0; i < n.childCount(); ++i) forEachShown(*n.child(i), f);
}

// Every shown label with text under `root` is drawn at least 12 CSS pixels high; on a phone
// every shown control is at least 44 CSS pixels a side.
void expectPhoneRules(Phone& p, eng::Node& root, const std::string& where) {
    test::layOut(*p.game);
    const eng::Canvas* canvas = root.getComponentInParent<eng::Canvas>();
    ASSERT_NE(canvas, nullptr) << where;
    forEachShown(root, [&](eng::Node& n) {
        if (const auto* label = n.getComponent<eng::Label>(); label && label->enabled() && !label->text.empty()) {
            EXPECT_GE(drawnTextPixels(*canvas, n, *label) * p.cssPerPixel(), 12.0f)
                << where << ": " << n.path() << " \"" << label->text << "\"";
        }
        if (p.c.screen.phone && takesPointer(n)) {
            const eng::Rect r = test::onScreen(*p.game, n);
            EXPECT_GE(std::min(r.width, r.height) * p.cssPerPixel(), 44.0f - 0.5f) << where << ": " << n.path();
        }
    });
}

class PhoneRules : public ::testing::TestWithParam<Case> {};

// The battle's controls at the screen's edges: wholly on the screen, none over the field's
// middle (where soldiers meet the statue), and readable and fingertip-sized.
TEST_P(PhoneRules, TheBattleControlsKeepToTheEdges) {
    Phone p(GetParam());
    if (!p.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
    p.frames(3);
    game::gameControl* gc = p.battleStarted(60);
    ASSERT_NE(gc, nullptr);
    p.frames(2);
    eng::Node* ui = gc->UIParent.get();
    ASSERT_NE(ui, nullptr);
    expectPhoneRules(p, *ui, "battle");
    const eng::Vec2 s = test::screenSize(*p.game);
    const eng::Rect middle{s.x * 0.25f, s.y * 0.2f, s.x * 0.5f, s.y * 0.65f};
    for (const char* control : {"topBar", "weatherParent/rain", "weatherParent/snow", "weatherParent/wind",
                                "controlParent/pad", "controlParent/attackButton", "missionLogo",
                                "blessPackButton", "enemyBlessButton"}) {
        eng::Node* n = ui->find(control);
        ASSERT_NE(n, nullptr) << control;
        const eng::Rect r = test::onScreen(*p.game, *n);
        EXPECT_TRUE(test::wholeOnScreen(*p.game, r)) << control;
        EXPECT_FALSE(test::overlap(r, middle)) << control << " over the field's middle";
    }
    for (int i = 0; i < 5; ++i)
        for (const std::string slot : {"handSkillButtonParent/handSkillButton", "statueSkillButtonParent/statueSkillBack"}) {
            eng::Node* n = ui->find(slot + std::to_string(i));
            ASSERT_NE(n, nullptr) << slot << i;
            if (!n->activeInHierarchy()) continue;  // an empty slot
            const eng::Rect r = test::onScreen(*p.game, *n);
            EXPECT_TRUE(test::wholeOnScreen(*p.game, r)) << slot << i;
            EXPECT_FALSE(test::overlap(r, middle)) << slot << i << " over the field's middle";
            EXPECT_FALSE(test::overlap(r, test::onScreen(*p.game, *gc->selfBloodBar))) << slot << i << " over the statue's bar";
        }
    p.keepShot("phone_battle");

    // The results of a lost run: every line readable, the way home on the screen.
    gc->gameEnd(false, nullptr);
    p.frames(90);
    eng::Node* end = gc->endDarkBack.get();
    ASSERT_TRUE(end && end->activeInHierarchy());
    expectPhoneRules(p, *end, "results");
    forEachShown(*end, [&](eng::Node& n) {
        if ((n.getComponent<eng::Label>() || n.getComponent<eng::Button>()) && &n != end) {
            EXPECT_TRUE(test::wholeOnScreen(*p.game, test::onScreen(*p.game, n))) << "results: " << n.path();
        }
    });
    p.keepShot("results");
}

// The boss of wave 10, as tall as the screen: its bar and name stay on it, under the top bar.
TEST_P(PhoneRules, ABossKeepsItsBarAndNameOnTheScreen) {
    Phone p(GetParam());
    if (!p.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
    p.frames(3);
    game::gameControl* gc = p.battleStarted();
    ASSERT_NE(gc, nullptr);
    gc->inBattle = false;
    gc->waveNum = 9;
    gc->newWave();
    p.frames(5);
    gc->closeNewWaveTips();
    p.frames(400);  // the boss walks in
    eng::Node* marks = gc->bloodBarParent.get();
    ASSERT_NE(marks, nullptr);
    const eng::Rect topBar = test::onScreen(*p.game, *gc->UIParent->find("topBar"));
    int names = 0;
    for (const auto& m : marks->children()) {
        if (!m->activeInHierarchy() || (m->name() != "bloodBar" && m->name() != "npcNameText")) continue;
        const eng::Rect r = test::onScreen(*p.game, *m);
        names += m->name() == "npcNameText";
        EXPECT_LE(r.y + r.height, topBar.y + 0.5f) << m->name() << " under the top bar";
        EXPECT_GE(r.y, -0.5f) << m->name();
    }
    EXPECT_GE(names, 1) << "the boss's name";
    expectPhoneRules(p, *marks, "the boss's marks");
    p.keepShot("boss");
}

// The scroll view `n` lies in, if any.
const eng::Node* scrolledBy(const eng::Node& n) {
    for (const eng::Node* up = n.parent(); up; up = up->parent())
        if (up->getComponent<eng::ScrollView>()) return up;
    return nullptr;
}

// Every shown label and control under `root` wholly on the screen; inside a scroll view (a
// list scrolled below its bottom is meant to be), as wide as the view and no wider.
void expectOnScreen(Phone& p, eng::Node& root, const std::string& where) {
    forEachShown(root, [&](eng::Node& n) {
        if (&n == &root || !(n.getComponent<eng::Label>() || n.getComponent<eng::Button>())) return;
        if (const auto* label = n.getComponent<eng::Label>(); label && label->text.empty()) return;
        const eng::Rect r = test::onScreen(*p.game, n);
        if (const eng::Node* view = scrolledBy(n)) {
            const eng::Rect v = test::onScreen(*p.game, *view);
            EXPECT_TRUE(test::wholeOnScreen(*p.game, v)) << where << ": " << view->path();
            EXPECT_TRUE(r.x >= v.x - 0.5f && r.x + r.width <= v.x + v.width + 0.5f) << where << ": " << n.path() << " wider than its list";
            return;
        }
        EXPECT_TRUE(test::wholeOnScreen(*p.game, r)) << where << ": " << n.path();
    });
}

// A panel's scrolled list of rows (talents, curses): no two rows overlap, and scrolled to its
// end the last row comes wholly into the view, above the panel's bottom.
void expectAListThatScrollsToItsEnd(Phone& p, eng::Node& panel, const std::string& where) {
    eng::Node* list = panel.find("list");
    ASSERT_NE(list, nullptr) << where;
    auto* scroll = list->getComponent<eng::ScrollView>();
    ASSERT_NE(scroll, nullptr) << where;
    eng::Node* content = list->child("content");
    ASSERT_TRUE(content && content->childCount() > 0) << where;
    std::vector<eng::Rect> rows;
    for (const auto& row : content->children()) rows.push_back(test::onScreen(*p.game, *row));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j)
            EXPECT_FALSE(test::overlap(rows[i], rows[j])) << where << ": " << content->child(i)->name() << " over "
                                                          << content->child(j)->name();
    scroll->setNormalizedPosition({0, 0});
    const eng::Rect view = test::onScreen(*p.game, *list);
    const eng::Rect last = test::onScreen(*p.game, *content->children().back());
    EXPECT_TRUE(test::inside(view, last)) << where << ": the last row out of the scrolled view";
    EXPECT_TRUE(test::inside(test::onScreen(*p.game, panel), view)) << where << ": the list out of its panel";
    scroll->setNormalizedPosition({0, 1});
}

// The skull bar's fill and tick marks at their shares of the bar as it is laid out (the marks
// were placed for a 300-unit bar whatever its width).
void expectTheSkullBarSpansItsWidth(Phone& p, eng::Node& panel) {
    const game::startControl& home = p.home();
    const std::vector<int>& steps = game::Tools::tools->constConfig.at(0).hardScullStep;
    ASSERT_FALSE(steps.empty());
    const int s = std::min<int>(home.hardSetNow, static_cast<int>(steps.size()) - 1);
    const int from = s == 0 ? 0 : steps[static_cast<std::size_t>(s - 1)];
    const int span = steps[static_cast<std::size_t>(s)] - from;
    const float share = home.hardSetNow >= static_cast<int>(steps.size())
                            ? 1.0f
                            : static_cast<float>(home.scullNum - from) / static_cast<float>(span);
    const eng::Rect bar = test::onScreen(*p.game, *panel.find("hardBar"));
    const eng::Rect fill = test::onScreen(*p.game, *panel.find("hardBar/progress"));
    EXPECT_NEAR(fill.x, bar.x, 0.5f);
    EXPECT_NEAR(fill.width, bar.width * share, 0.5f);
    const eng::Node& line = *panel.find("hardBar/line");
    ASSERT_EQ(line.childCount(), static_cast<std::size_t>(span - 1));
    for (std::size_t j = 0; j < line.childCount(); ++j) {
        const eng::Rect mark = test::onScreen(*p.game, *line.child(j));
        EXPECT_NEAR(mark.x + mark.width / 2, bar.x + bar.width * static_cast<float>(j + 1) / static_cast<float>(span), 0.5f)
            << "mark " << j + 1;
    }
}

// The panels a run opens over the field and the home's start-skill screen: readable,
// fingertip-sized and wholly on the screen (the cards ran off both sides of a phone).
TEST_P(PhoneRules, TheChoicesFitTheScreen) {
    Phone p(GetParam());
    if (!p.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
    p.frames(4 * 60);
    ASSERT_TRUE(test::tap(*p.game, *p.home().UIParent->child("startButton"), "the start button"));
    p.frames(10);
    eng::Node* startSkills = p.home().UIParent->find("chooseStartSkillNode");
    ASSERT_NE(startSkills, nullptr);
    expectPhoneRules(p, *startSkills, "start skills");
    expectOnScreen(p, *startSkills, "start skills");
    p.game->scene().destroy(*startSkills);
    p.frames(2);

    game::gameControl* gc = p.battleStarted();
    ASSERT_NE(gc, nullptr);
    gc->endWave();
    p.frames(30);
    eng::Node* choice = gc->chooseSkillParent->find("chooseSkill");
    ASSERT_NE(choice, nullptr) << "the skill choice";
    expectPhoneRules(p, *choice, "skill choice");
    expectOnScreen(p, *choice, "skill choice");
    p.keepShot("rules_skill_choice");
}

// The home's panels, each opened by its button: talents, curses, achievements, the draw's
// results (ten skills) and the question whether to go on with a saved run. The talents' and the
// curses' rows are one scrolled column on a phone.
TEST_P(PhoneRules, TheHomePanelsFitTheScreen) {
    Phone p(GetParam());
    if (!p.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
    p.frames(4 * 60);
    eng::Node* ui = p.home().UIParent.get();
    ASSERT_NE(ui, nullptr);
    // The home itself: its title and every button readable, fingertip-sized and on the screen.
    for (const char* control : {"title", "startButton", "rightButton", "hardButton", "talentButton",
                                "achieveButton", "settingButton"}) {
        eng::Node* n = ui->find(control);
        ASSERT_NE(n, nullptr) << control;
        expectPhoneRules(p, *n, "the home");
        EXPECT_TRUE(test::wholeOnScreen(*p.game, test::onScreen(*p.game, *n))) << control;
        expectOnScreen(p, *n, "the home");
    }
    auto check = [&](const char* button, const char* panel, const std::function<void(eng::Node&)>& more = {}) {
        SCOPED_TRACE(panel);
        if (button) {
            ASSERT_TRUE(test::tap(*p.game, *ui->find(button), button));
        }
        p.frames(30);
        eng::Node* opened = ui->find(panel);
        ASSERT_NE(opened, nullptr) << panel;
        expectPhoneRules(p, *opened, panel);
        expectOnScreen(p, *opened, panel);
        if (more) more(*opened->child("panel"));
        p.keepShot(std::string("rules_") + panel);
        p.game->scene().destroy(*opened);
        p.frames(2);
    };
    check("talentButton", "talentNode", [&](eng::Node& panel) { expectAListThatScrollsToItsEnd(p, panel, "talents"); });
    // Seven skulls of the second level's span, so the bar shows a part filled and its marks.
    p.home().scullNum = 7;
    check("hardButton", "curseNode", [&](eng::Node& panel) {
        expectAListThatScrollsToItsEnd(p, panel, "curses");
        expectTheSkullBarSpansItsWidth(p, panel);
    });
    check("achieveButton", "achieveNode");
    p.home().stoneNum = 20;
    ASSERT_TRUE(test::tap(*p.game, *ui->child("startButton"), "the start button"));
    p.frames(10);
    check("chooseStartSkillNode/panel/drawTen", "getNode");
    if (eng::Node* screen = ui->find("chooseStartSkillNode")) p.game->scene().destroy(*screen);
    p.frames(2);
    p.game->store().save("haveSaveData", true);
    check("startButton", "askNode");
}

// Both settings panels, the home's and the battle's: the close button and every row on the
// screen (the close button was cut off at the top right and the panel ran off the bottom).
TEST_P(PhoneRules, TheSettingsFitTheScreen) {
    Phone p(GetParam());
    if (!p.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
    p.frames(4 * 60);
    ASSERT_TRUE(test::tap(*p.game, *p.home().UIParent->child("settingButton"), "the settings button"));
    p.frames(30);
    eng::Node* home = p.home().UIParent->find("setting");
    ASSERT_NE(home, nullptr);
    expectPhoneRules(p, *home, "the home's settings");
    expectOnScreen(p, *home, "the home's settings");
    p.game->scene().destroy(*home);
    p.frames(2);

    game::gameControl* gc = p.battleStarted();
    ASSERT_NE(gc, nullptr);
    p.frames(2);
    ASSERT_TRUE(test::tap(*p.game, *gc->UIParent->find("topBar/backButton"), "the pause button"));
    p.frames(30);
    eng::Node* battle = gc->UIParent->find("settingBattle");
    ASSERT_NE(battle, nullptr);
    expectPhoneRules(p, *battle, "the battle's settings");
    expectOnScreen(p, *battle, "the battle's settings");
    p.keepShot("rules_battle_settings");
}

// The tutorial's talk over the introductory battle and the talk box of the home. A step that
// frames a place on the screen (the enemies' way in) frames the same share of the screen at
// every size (on a phone it filled the whole screen).
TEST_P(PhoneRules, TheTalksFitTheScreen) {
    Phone p(GetParam(), 1);
    if (!p.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
    p.frames(3);
    p.home().createBattle({}, false);
    p.frames(120);
    {
        const game::Tools& hub = *game::Tools::tools;
        const auto step = hub.guideConfig.find(hub.guideNow());
        ASSERT_NE(step, hub.guideConfig.end());
        ASSERT_TRUE(step->second.attachUI.empty() && step->second.size.size() == 2) << "a step framing a place";
        const eng::Rect light = test::onScreen(*p.game, *hub.guideLight);
        const eng::Rect picture = test::onScreen(*p.game, *p.game->scene().find("commonCanvas"));
        const float perUnit = picture.height / 720;  // the table's canvas units on this screen
        EXPECT_NEAR(light.height, static_cast<float>(step->second.size[1]) * perUnit, 1.0f);
        EXPECT_NEAR(light.width, static_cast<float>(step->second.size[0]) * perUnit, 1.0f);
        EXPECT_NEAR(light.y + light.height / 2 - (picture.y + picture.height / 2),
                    static_cast<float>(step->second.pos[1]) * perUnit, 1.0f);
    }
    for (const char* box : {"commonCanvas/guideNode/guideTalkNode", "homeCanvas/talkNode"}) {
        eng::Node* n = p.game->scene().find(box);
        ASSERT_NE(n, nullptr) << box;
        n->setActive(true);
        if (n->parent()) n->parent()->setActive(true);
        if (eng::Node* home = p.game->scene().find("startGame")) home->setActive(true);
        p.frames(1);
        if (!n->activeInHierarchy()) continue;
        expectPhoneRules(p, *n, box);
        expectOnScreen(p, *n, box);
    }
}

// No button of the home's canvas anywhere on the screen.
void expectNoHomeControl(Phone& p, const std::string& when) {
    eng::Node* homeCanvas = p.game->scene().find("homeCanvas");
    ASSERT_NE(homeCanvas, nullptr);
    const eng::Vec2 s = test::screenSize(*p.game);
    forEachShown(*homeCanvas, [&](eng::Node& n) {
        if (!n.getComponent<eng::Button>()) return;
        const eng::Rect r = test::onScreen(*p.game, n);
        EXPECT_FALSE(r.width > 0 && test::overlap(r, {0, 0, s.x, s.y})) << when << ": " << n.path();
    });
}

// A battle, begun by the home's buttons after the title's entrance or by a script while it
// still plays: the home's controls stay gone from the screen through the battle and its
// results (the entrance's last step used to bring them back over both).
TEST_P(PhoneRules, ABattleShowsNoHomeControl) {
    for (const bool tapped : {false, true}) {
        SCOPED_TRACE(tapped ? "begun by taps" : "begun during the title");
        Phone p(GetParam());
        if (!p.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
        if (tapped) {
            p.frames(4 * 60);  // the title's entrance is over, the home's controls shown
            eng::Node* home = p.home().UIParent.get();
            ASSERT_TRUE(home && home->activeInHierarchy());
            ASSERT_TRUE(test::tap(*p.game, *home->child("startButton"), "the start button"));
            p.frames(10);
            eng::Node* start = home->find("chooseStartSkillNode/panel/start");
            ASSERT_NE(start, nullptr) << "the start-skill screen";
            ASSERT_TRUE(test::tap(*p.game, *start, "the start-skill screen's start"));
        } else {
            p.frames(3);
            p.home().createBattle({}, false);
        }
        p.frames(4 * 60);
        game::gameControl* gc = p.battle();
        ASSERT_NE(gc, nullptr);
        expectNoHomeControl(p, "the battle");
        gc->gameEnd(false, nullptr);
        p.frames(90);
        expectNoHomeControl(p, "the results");
        if (tapped) p.keepShot("home_started_results");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PhoneRules, ::testing::ValuesIn(cases(false)), caseName);

class ScreensToLookAt : public ::testing::TestWithParam<Case> {};

// The screens a player meets, in every language at every size, for looking at: the home, the
// talents and the curses (their lists scrolled to the top and to the end), the tutorial's first
// talk over its battle, the skill choice, the ally offer, the results and the settings.
TEST_P(ScreensToLookAt, TheHomeTutorialChoicesAndSettings) {
    {
        Phone p(GetParam(), 1);
        if (!p.game->hasPicture()) GTEST_SKIP() << "no GL on this machine";
        p.frames(3);
        p.home().createBattle({}, false);
        p.frames(120);
        p.keepShot("tutorial");
    }
    Phone p(GetParam());
    p.frames(4 * 60);
    p.keepShot("home");
    p.home().scullNum = 7;
    for (const char* panel : {"talentNode", "curseNode"}) {
        if (std::string_view(panel) == "talentNode") p.home().showTalent();
        else p.home().showCurse();
        p.frames(30);
        eng::Node* opened = p.home().UIParent->find(panel);
        ASSERT_NE(opened, nullptr) << panel;
        p.keepShot(panel);
        // On a phone the list is longer than its view: its middle and its end too.
        if (auto* scroll = opened->getComponentInChildren<eng::ScrollView>(); scroll && p.c.screen.phone)
            for (const auto& [at, name] : {std::pair{0.5f, "_middle"}, std::pair{0.0f, "_end"}}) {
                scroll->setNormalizedPosition({0, at});
                p.frames(1);
                p.keepShot(panel + std::string(name));
            }
        p.game->scene().destroy(*opened);
        p.frames(2);
    }
    eng::Node* settings = p.game->scene().find("homeCanvas/UIParent/settingButton");
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(test::tap(*p.game, *settings, "the settings button"));
    p.frames(30);
    p.keepShot("settings");
    if (eng::Node* panel = p.home().UIParent->find("setting")) p.game->scene().destroy(*panel);
    p.frames(2);

    game::gameControl* gc = p.battleStarted();
    ASSERT_NE(gc, nullptr);
    gc->waveNum = 20;  // the hell guide comes among the allies
    gc->weatherEnergy = {1000, 1000, 1000};
    gc->endWave();
    p.frames(30);
    p.keepShot("skill_choice");
    for (const auto& c : gc->chooseSkillParent->children())
        if (eng::Node* jump = c->find("jump")) jump->getComponent<eng::Button>()->onClick.invoke();
    p.frames(60);
    p.keepShot("ally_offer");
    gc->gameEnd(false, nullptr);
    p.frames(90);
    p.keepShot("results");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreensToLookAt, ::testing::ValuesIn(cases(true)), caseName);

}  // namespace
