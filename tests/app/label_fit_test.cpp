// Every label of the screens a player reads, laid out with each language's text inside its own
// box: a table of screens and of the labels the game fills at run time, times the four languages.
// A text that wraps out of its box, or whose ink runs under a control beside it, fails here
// with the screen, the label and the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/core/local_dorvel.h"
#include "game/core/local_text.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "support/shots.h"
#include "support/taps.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kLanguages[] = {"sch", "tch", "en", "jp"};

// The text's ink on the screen: the union of its glyphs, or an empty rectangle.
eng::Rect inkOf(app::App& game, eng::Label& label) {
    const eng::Rect box = test::onScreen(game, label.node());
    const eng::TextLayout& l = label.layout();
    if (l.glyphs.empty()) return {};
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const eng::PlacedGlyph& g : l.glyphs) {
        x0 = std::min(x0, g.rect.x);
        y0 = std::min(y0, g.rect.y);
        x1 = std::max(x1, g.rect.x + g.rect.width);
        y1 = std::max(y1, g.rect.y + g.rect.height);
    }
    return {box.x + x0, box.y + y0, x1 - x0, y1 - y0};
}

bool isControl(const eng::Node& n) {
    return n.getComponent<eng::Button>() || n.getComponent<eng::Toggle>() || n.getComponent<eng::Slider>() ||
           n.getComponent<eng::Dropdown>() || n.getComponent<eng::InputField>();
}

// The controls shown beside the label (its parent's other children): text must not run under
// them. A label inside a control (its caption) is the control's own.
std::vector<const eng::Node*> controlsBeside(const eng::Node& labelNode) {
    std::vector<const eng::Node*> out;
    const eng::Node* parent = labelNode.parent();
    if (!parent) return out;
    for (const auto& sibling : parent->children())
        if (sibling.get() != &labelNode && sibling->activeInHierarchy() && isControl(*sibling))
            out.push_back(sibling.get());
    return out;
}

// Lays `text` out in the label and checks it: inside its box, clear of the controls beside it.
void expectFits(app::App& game, eng::Label& label, const std::string& text, const std::string& what) {
    const std::string saved = label.text;
    label.setText(text);
    const eng::Rect box = test::onScreen(game, label.node());
    const eng::Rect ink = inkOf(game, label);
    if (ink.width > 0) {
        EXPECT_TRUE(test::inside(box, ink))
            << what << ": \"" << text << "\" needs " << ink.width << " x " << ink.height << " at (" << ink.x - box.x
            << ", " << ink.y - box.y << ") in a box of " << box.width << " x " << box.height;
        for (const eng::Node* control : controlsBeside(label.node()))
            EXPECT_FALSE(test::overlap(ink, test::onScreen(game, *control)))
                << what << ": \"" << text << "\" runs under " << control->name();
    }
    label.setText(saved);
}

void forEachNode(eng::Node& n, const std::function<void(eng::Node&)>& visit) {
    visit(n);
    for (const auto& c : n.children()) forEachNode(*c, visit);
}

// Every shown label under `root` that takes its text from a key, in every language.
void expectKeyedLabelsFit(app::App& game, eng::Node& root, const std::string& screen) {
    const game::LocalTable& table = game::Tools::tools->localConfig;
    int checked = 0;
    forEachNode(root, [&](eng::Node& n) {
        auto* keyed = n.getComponent<game::localDorvel>();
        auto* label = n.getComponent<eng::Label>();
        if (!keyed || !label || !n.activeInHierarchy()) return;
        ++checked;
        for (const char* language : kLanguages)
            expectFits(game, *label, game::getLocalString(table, language, keyed->key),
                       screen + " " + n.path() + " (" + keyed->key + ") in " + language);
    });
    EXPECT_GT(checked, 0) << screen << " shows no label with a key";
}

// A label the game fills itself, with the longest text it can hold in each language.
struct FilledLabel {
    const char* path;  // under the screen's root
    std::function<std::vector<std::string>(const std::string& language)> texts;
};

void expectFilledLabelsFit(app::App& game, eng::Node& root, const std::string& screen,
                           const std::vector<FilledLabel>& labels) {
    for (const FilledLabel& f : labels) {
        eng::Node* n = root.find(f.path);
        ASSERT_NE(n, nullptr) << screen << " has no " << f.path;
        // Some are shown only at their moment (an announcement): shown here to be laid out.
        for (eng::Node* up = n; up && up != &root; up = up->parent()) up->setActive(true);
        auto* label = n->getComponent<eng::Label>();
        ASSERT_NE(label, nullptr) << f.path;
        for (const char* language : kLanguages)
            for (const std::string& text : f.texts(language))
                expectFits(game, *label, text, screen + " " + f.path + " in " + language);
    }
}

std::string local(const std::string& language, const std::string& key) {
    return game::getLocalString(game::Tools::tools->localConfig, language, key);
}

class LabelFit : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<app::App> game;
    game::startControl* sc = nullptr;

    // A returning player on the home screen, the title gone; on a phone (844x390 at a pixel
    // ratio of 3) when asked.
    void openHome(const std::function<void(eng::Store&)>& prepare = {}, bool phone = false) {
        app::Options o = test::pictureOptions(dir.path(), 5);
        if (phone) {
            o.width = 844;
            o.height = 390;
            o.pixelRatio = 3;
        }
        test::returningPlayer(o, [&](eng::Store& store) {
            store.save("guideStep", std::int32_t{3});
            if (prepare) prepare(store);
        });
        game = std::make_unique<app::App>(o);
        ASSERT_TRUE(game->init());
        frames(4 * 60);
        sc = game->scene().find("startGame")->getComponent<game::startControl>();
        ASSERT_NE(sc, nullptr);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(app::App::kHeadlessFrameTime);
    }
    eng::Node& home() { return *sc->UIParent.get(); }
    eng::Node& opened(const char* name) {
        eng::Node* n = home().child(name);
        EXPECT_NE(n, nullptr) << name;
        return n ? *n : home();
    }
};

TEST_F(LabelFit, TheHomeScreenInBothModes) {
    openHome();
    sc->changeGameMode(true);
    frames(1);
    expectKeyedLabelsFit(*game, home(), "home (story)");
    sc->changeGameMode(false);
    frames(1);
    expectKeyedLabelsFit(*game, home(), "home (endless)");
    // The endless hint stays clear of the record under the start button.
    auto* hint = home().child("endlessTips")->getComponent<eng::Label>();
    const eng::Rect record = test::onScreen(*game, *home().find("startButton/back"));
    for (const char* language : kLanguages) {
        hint->setText(local(language, "uiEndlessTips"));
        EXPECT_FALSE(test::overlap(inkOf(*game, *hint), record)) << language;
    }
    // The mode's name on the start button, and the line under it.
    expectFilledLabelsFit(*game, home(), "home",
                          {{"startButton/text",
                            [](const std::string& l) { return std::vector{local(l, "gameMode0"), local(l, "gameMode1")}; }},
                           {"startButton/back/bestHard", [](const std::string& l) {
                                return std::vector{local(l, "noHardHigh"), local(l, "hardHigh") + "12"};
                            }}});
}

TEST_F(LabelFit, TheHomeScreensPanels) {
    openHome([](eng::Store& store) { store.save("stoneNum", std::int32_t{20}); });
    const struct {
        const char* name;
        std::function<void()> open;
        std::vector<FilledLabel> filled;
    } screens[] = {
        {"setting", [this] { sc->showSettingButton(); }, {}},
        {"talentNode",
         [this] { sc->showTalent(); },
         {{"panel/list/content/talent0/level",
           [](const std::string& l) { return std::vector{local(l, "uiTalentLevel") + "10/10"}; }},
          {"panel/list/content/talent0/add/num", [](const std::string& l) { return std::vector{local(l, "levelFull"), std::string("99999")}; }}}},
        {"curseNode", [this] { sc->showCurse(); }, {}},
        {"achieveNode", [this] { sc->showAchieve(); }, {}},
        {"chooseStartSkillNode", [this] { sc->showChooseStartSkill([](const auto&) {}); }, {}},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(s.name);
        s.open();
        frames(2);
        eng::Node& screen = opened(s.name);
        expectKeyedLabelsFit(*game, screen, s.name);
        expectFilledLabelsFit(*game, screen, s.name, s.filled);
        game->scene().destroy(screen);
        frames(2);
    }
}

// Every row of the talents and the curses with its own description in each language, its
// value and level at the top level, and its button's longest caption: inside their boxes and
// clear of the buttons beside them, on a desktop and on a phone (one scrolled column there,
// where the long descriptions overlapped the row above).
TEST_F(LabelFit, TheTalentAndCurseRowsAtBothSizes) {
    for (const bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "desktop");
        game.reset();
        openHome({}, phone);
        const game::Tools& hub = *game::Tools::tools;
        sc->showTalent();
        frames(2);
        eng::Node* talents = opened("talentNode").find("panel/list/content");
        ASSERT_NE(talents, nullptr);
        int dearest = 0;
        for (const auto& [id, t] : hub.talentConfig)
            for (const int c : t.cost) dearest = std::max(dearest, c);
        for (const auto& [id, t] : hub.talentConfig) {
            eng::Node* row = talents->child("talent" + std::to_string(id));
            ASSERT_NE(row, nullptr) << id;
            const std::string top = std::to_string(t.cost.size());
            for (const char* language : kLanguages) {
                const std::string what = "talent" + std::to_string(id) + " in " + language;
                expectFits(*game, *row->child("des")->getComponent<eng::Label>(),
                           local(language, "talentDes" + std::to_string(id)), what + " des");
                expectFits(*game, *row->child("level")->getComponent<eng::Label>(),
                           local(language, "uiTalentLevel") + top + "/" + top, what + " level");
                for (const std::string& price : {local(language, "levelFull"), std::to_string(dearest)})
                    expectFits(*game, *row->find("add/num")->getComponent<eng::Label>(), price, what + " price");
            }
            expectFits(*game, *row->child("num")->getComponent<eng::Label>(),
                       game::startControl::bonusText(t.dataPerLevel, static_cast<int>(t.cost.size()), t.showType),
                       "talent" + std::to_string(id) + " value");
        }
        game->scene().destroy(opened("talentNode"));
        frames(2);

        sc->showCurse();
        frames(2);
        eng::Node* curses = opened("curseNode").find("panel/list/content");
        ASSERT_NE(curses, nullptr);
        for (const auto& [id, c] : hub.curseConfig) {
            eng::Node* row = curses->child("hard" + std::to_string(id));
            ASSERT_NE(row, nullptr) << id;
            for (const char* language : kLanguages)
                expectFits(*game, *row->child("des")->getComponent<eng::Label>(),
                           local(language, "hardDes" + std::to_string(id)),
                           "hard" + std::to_string(id) + " des in " + language);
            expectFits(*game, *row->child("num")->getComponent<eng::Label>(),
                       game::startControl::bonusText(c.dataEveryLevel, c.maxLevel, c.showType),
                       "hard" + std::to_string(id) + " value");
            expectFits(*game, *row->find("add/num")->getComponent<eng::Label>(), "MAX", "hard" + std::to_string(id) + " add");
        }
        // The line over the list: the difficulty, the skulls' count and the experience's bonus.
        eng::Node& panel = *opened("curseNode").child("panel");
        const auto& bonus = hub.constConfig.at(0).hardExpAddRatio;
        const int levels = static_cast<int>(hub.constConfig.at(0).hardScullStep.size());
        char best[32];
        std::snprintf(best, sizeof best, "%.7g", bonus.empty() ? 0.0 : static_cast<double>(*std::max_element(bonus.begin(), bonus.end()) * 100));
        const int most = hub.constConfig.at(0).hardScullStep.empty() ? 0 : hub.constConfig.at(0).hardScullStep.back();
        for (const char* language : kLanguages) {
            expectFits(*game, *panel.child("hardText")->getComponent<eng::Label>(),
                       local(language, "hard") + std::to_string(levels + 1), std::string("hardText in ") + language);
            expectFits(*game, *panel.child("expUpNum")->getComponent<eng::Label>(),
                       local(language, "get") + "+" + best + "%", std::string("expUpNum in ") + language);
        }
        expectFits(*game, *panel.child("scullNum")->getComponent<eng::Label>(),
                   std::to_string(most) + "/" + std::to_string(most), "scullNum");
        game->scene().destroy(opened("curseNode"));
        frames(2);
    }
}

TEST_F(LabelFit, TheResumeQuestionAndTheDrawnCards) {
    openHome([](eng::Store& store) {
        store.save("haveSaveData", true);
        store.save("gameMode", std::int32_t{1});
        store.save("stoneNum", std::int32_t{20});
    });
    sc->startGame();
    frames(2);
    eng::Node& ask = opened("askNode");
    expectFilledLabelsFit(*game, ask, "askNode",
                          {{"des", [](const std::string& l) {
                                std::vector<std::string> out;
                                for (const char* mode : {"gameMode0", "gameMode1"})
                                    out.push_back("<color=#ffcd75>" + local(l, mode) + "</color>\n" + local(l, "askLoad"));
                                return out;
                            }},
                           {"yes/text", [](const std::string& l) { return std::vector{local(l, "yes")}; }},
                           {"no/text", [](const std::string& l) { return std::vector{local(l, "no")}; }}});
    game->scene().destroy(ask);
    frames(2);

    sc->showChooseStartSkill([](const auto&) {});
    frames(2);
    opened("chooseStartSkillNode").find("panel/drawTen")->getComponent<eng::Button>()->onClick.invoke();
    frames(2);
    expectKeyedLabelsFit(*game, opened("getNode"), "getNode");
}

TEST_F(LabelFit, TheBattlesBarAndAnnouncements) {
    openHome();
    game::gameControl* gc = sc->createBattle({}, false);
    ASSERT_NE(gc, nullptr);
    frames(3);
    eng::Node& ui = *gc->UIParent.get();
    expectFilledLabelsFit(
        *game, ui, "battle",
        {{"topBar/waveBox/waveText",
          [](const std::string& l) { return std::vector{local(l, "num") + "21/21" + local(l, "wave")}; }},
         {"newWaveTipsNode/commonBack/des",
          [](const std::string& l) {
              return std::vector{local(l, "num") + "21" + local(l, "wave"), local(l, "extraMissionTitle"),
                                 local(l, "killVSTitle"), local(l, "endMissionTitle")};
          }},
         {"newWaveTipsNode/startButton/text", [](const std::string& l) { return std::vector{local(l, "uiStart")}; }}});
}

}  // namespace
