#include "app/bot/invariants.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>

#include "app/app.h"
#include "app/bot/screen_view.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/units/enemy_obj.h"

namespace bot {
namespace {

// What may hold the game still or slow: panels and overlays that pause it while they show.
constexpr const char* kPausingPanels[] = {
    "commonCanvas/guideNode", "homeCanvas/talkNode", "commonCanvas/advVideo", "handSkillTips",
    "weatherTipsNode", "missionNode", "endDarkBack", "commonCanvas/skillTipsNode",
};
// Panels that are instantiated while they are open (found anywhere by name).
constexpr std::string_view kPausingCopies[] = {"askNode", "chooseSkill", "chooseWeather", "settingBattle", "getNode"};
// Panels a player has to answer: while one shows, something on it must be pressable.
constexpr std::string_view kAnswerable[] = {"askNode", "chooseSkill", "chooseWeather", "talkNode", "endDarkBack"};

// The names of the panels above that show now. A panel is interface, so only the shown
// canvases are walked, not the field's soldiers and their rigs (most of a battle's nodes).
std::set<std::string, std::less<>> panelsShown(eng::Scene& scene) {
    std::set<std::string, std::less<>> shown;
    for (eng::Canvas* canvas : eng::canvasesInHitOrder(scene))
        canvas->node().forEach(
            [&](eng::Node& n) {
                // Views: this runs on every shown node every frame, and a view compares
                // lengths before any byte.
                const std::string_view name = n.name();
                for (const std::string_view panel : kPausingCopies)
                    if (name == panel) shown.emplace(name);
                for (const std::string_view panel : kAnswerable)
                    if (name == panel) shown.emplace(name);
            },
            false);
    return shown;
}

// A text key shown as it is: "guideTalkText607", "noCoin" — one word in lower camel case or
// ending in digits, never a sentence.
bool looksLikeKey(const std::string& text) {
    if (text.size() < 4) return false;
    bool upperInside = false, digitAtEnd = false;
    if (!std::islower(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c)) return false;
        if (std::isupper(c)) upperInside = true;
        if (std::isdigit(c)) digitAtEnd = true;
        else if (digitAtEnd) return false;
    }
    return upperInside || digitAtEnd;
}

// A float in full, so 0.99999988 is not shown as 1.
std::string exact(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

}  // namespace

Invariants::Invariants(app::App& game, InvariantLimits limits) : game_(game), limits_(limits) {
    previousSink_ = eng::log::setSink([this](eng::log::Level level, std::string_view line) {
        if (level == eng::log::Level::error) errors_.emplace_back(line);
        if (previousSink_) previousSink_(level, line);
    });
}

Invariants::~Invariants() { eng::log::setSink(previousSink_); }

void Invariants::fail(const std::string& what) {
    if (failure_.empty()) failure_ = "frame " + std::to_string(game_.framesRun()) + ": " + what;
}

bool Invariants::check(const ScreenView& view, bool fingerDown) {
    if (!errors_.empty()) fail("an error was logged: " + errors_.front());
    const auto panels = panelsShown(game_.scene());
    checkPause(view, panels, fingerDown);
    eng::Node* battle = game_.scene().find("gameParent/mainGame");
    const auto* gc = battle ? battle->getComponent<game::gameControl>() : nullptr;
    checkWave(gc);
    checkField(gc);
    checkModals(view, panels);
    if (game_.framesRun() % 60 == 0) {
        checkTexts();
        checkNodes();
    }
    return failure_.empty();
}

void Invariants::checkPause(const ScreenView& view, const PanelSet& panels, bool fingerDown) {
    const game::Tools* hub = game::Tools::tools;
    if (!hub) return;
    if (hub->pauseNum < 0) fail("the pause counter went below zero: " + std::to_string(hub->pauseNum));
    bool reason = fingerDown;
    for (const char* panel : kPausingPanels) reason = reason || view.shown(panel);
    for (const std::string_view panel : kPausingCopies) reason = reason || panels.count(panel);
    calmFrames_ = reason ? 0 : calmFrames_ + 1;
    if (calmFrames_ <= limits_.pauseGraceFrames) return;
    const float scale = game_.scene().clock().timeScale();
    if (scale != 1 || hub->pauseNum != 0)
        fail("time runs at " + exact(scale) + " (pause counter " + exact(hub->pauseNum) +
             ") with nothing open that pauses it");
}

void Invariants::checkWave(const game::gameControl* gc) {
    if (!gc) {
        lastWave_ = -1;
        return;
    }
    if (gc->waveNum != lastWave_) {
        lastWave_ = gc->waveNum;
        waveTime_ = 0;
    }
    waveTime_ += game_.scene().clock().deltaTime();
    if (waveTime_ > limits_.waveSeconds)
        fail("wave " + std::to_string(gc->waveNum) + " has lasted " + std::to_string(static_cast<int>(waveTime_)) +
             " s of game time");
}

void Invariants::checkField(const game::gameControl* gc) {
    if (!gc) return;
    for (const auto& enemy : gc->enemyNow) {
        // Fallen and hidden ones are parked out of the way on purpose; one standing out there walks.
        if (!enemy || enemy->isDown() || !enemy->node().activeInHierarchy()) continue;
        const eng::Vec3 at = enemy->node().position();
        if (std::abs(at.x) > limits_.fieldBound || std::abs(at.y) > limits_.fieldBound)
            fail("soldier " + std::to_string(enemy->meta().id) + " of wave " + std::to_string(gc->waveNum) +
                 " (state " + std::to_string(static_cast<int>(enemy->_playerState)) + ") stands at (" +
                 std::to_string(at.x) + ", " + std::to_string(at.y) + "), far off the field");
    }
}

void Invariants::checkModals(const ScreenView& view, const PanelSet& panels) {
    bool stuck = false;
    for (const std::string_view panel : kAnswerable) {
        bool answerable = false;
        if (!panels.count(panel)) continue;
        for (const Pressable& p : view.pressables) answerable = answerable || p.within(panel);
        if (!answerable) stuck = true;
    }
    if (view.guide && !view.find("guideTalkButton") && !view.find("guideButton")) stuck = true;
    stuckModalFrames_ = stuck ? stuckModalFrames_ + 1 : 0;
    if (stuckModalFrames_ > limits_.modalGraceFrames)
        fail("a panel has been open for " + std::to_string(stuckModalFrames_) + " frames with nothing on it to press");
}

void Invariants::checkTexts() {
    game_.scene().root().forEach(
        [&](eng::Node& n) {
            const auto* label = n.getComponent<eng::Label>();
            if (label && label->isActiveAndEnabled() && looksLikeKey(label->text))
                fail("a text key is shown as it is: \"" + label->text + "\" on " + n.name());
        },
        false);
}

void Invariants::checkNodes() {
    std::size_t nodes = 0;
    game_.scene().root().forEach([&](eng::Node&) { ++nodes; }, true);
    if (nodes > limits_.nodeBound) fail(std::to_string(nodes) + " nodes are alive");
}

}  // namespace bot
