// The curse screen: skulls raise the story mode's difficulty, up to one level above the best
// level won, and with it the experience a run pays.
#include <cstdio>

#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"

namespace game {

namespace {

// Draws the curse screen from the curse table and keeps the skull total, the single curse levels
// and the resulting difficulty in step. A press on a row goes to raiseCurse or lowerCurse, which
// change one entry of scullLevel and then call changeScull. changeScull recomputes hardSetNow from
// the total, saves both and redraws the home button and, if it is open, the screen. showCurse uses
// the same path with a change of 0, after it has stored the screen's handle. The thresholds and
// experience bonuses come from entry 0 of tools->constConfig.
void setText(eng::Node* n, const std::string& text) {
    if (auto* label = n ? n->getComponent<eng::Label>() : nullptr) label->setText(text);
}

// Up to seven significant digits without trailing zeros, so 12.5 prints as "12.5" and 15 as "15".
std::string general(float v) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.7g", static_cast<double>(v));
    return digits;
}

// Null once the screen is gone, which is how changeScull knows there is nothing to redraw; a
// screen without a "panel" child counts as its own panel.
eng::Node* panelOf(const eng::Handle<eng::Node>& screen) {
    eng::Node* s = screen.get();
    return s && s->child("panel") ? s->child("panel") : s;
}

// The rows sit in the panel's scrolled list (one column on a phone).
eng::Node* curseRow(eng::Node& panel, int id) {
    return panel.find("list/content/hard" + std::to_string(id));
}

// A node spanning `share` of its parent's width from the left, or standing at that share:
// anchors, so the bar's fill and marks follow the bar's laid-out width in either arrangement.
void spanShare(eng::Node& n, float share) {
    n.rect().anchorMax.x = share;
    n.setSize({0, n.rect().size.y});
}
void standAtShare(eng::Node& n, float share) {
    n.rect().anchorMin.x = n.rect().anchorMax.x = share;
    n.setAnchoredPosition({0, 0});
}

}  // namespace

void startControl::showCurse() {
    eng::Node* ui = UIParent.get();
    if (!ui) return;
    tools->playAudio("click");
    eng::Node* screen = tools->setAObject(tools->loadPrefab("curseNode"), *ui, ui->position().xy());
    if (!screen) return;
    curseScreen_ = screen->handle();
    // Adds no skull but fills the bar, the labels and the rows. It finds the screen through
    // curseScreen_, so the handle has to be stored first.
    changeScull(0);
    eng::Node* panel = panelOf(curseScreen_);
    eng::Handle<startControl> self = handleAs<startControl>();
    for (const auto& [id, curse] : tools->curseConfig) {
        eng::Node* row = curseRow(*panel, id);
        if (!row) continue;
        setText(row->child("des"), tools->getLocalString("hardDes" + std::to_string(id)));
        if (eng::Node* icon = row->child("icon"))
            if (auto* image = icon->getComponent<eng::Image>()) image->sprite = "hard" + std::to_string(id);
        refreshCurseRow(*row, id);
        for (const char* name : {"add", "min"}) {
            eng::Node* n = row->child(name);
            auto* button = n ? n->getComponent<eng::Button>() : nullptr;
            if (!button) continue;
            const bool raise = std::string_view(name) == "add";
            // The id and the direction are copied into the listener, because the loop variables
            // are gone by the time a press comes.
            button->addListener([self, id = id, raise] {
                if (!self) return;
                if (raise) self->raiseCurse(id);
                else self->lowerCurse(id);
            });
        }
    }
    if (eng::Node* close = panel->child("close"))
        if (auto* button = close->getComponent<eng::Button>())
            button->addListener([self] {
                if (!self) return;
                self->tools->playAudio("click");
                if (self->curseScreen_) self->scene().destroy(*self->curseScreen_);
            });
}

void startControl::refreshCurseRow(eng::Node& row, int id) {
    const curseMeta& curse = tools->curseConfig.at(id);
    // scullLevel grows when a curse is first raised, so an id beyond its end simply means level 0.
    const int level = static_cast<std::size_t>(id) < scullLevel.size() ? scullLevel[static_cast<std::size_t>(id)] : 0;
    setText(row.child("num"), bonusText(curse.dataEveryLevel, level, curse.showType));
    if (eng::Node* add = row.child("add")) {
        const bool top = level >= curse.maxLevel;
        if (auto* b = add->getComponent<eng::Button>()) b->interactable = !top;
        setText(add->child("num"), top ? "MAX" : "+");
    }
    if (eng::Node* min = row.child("min"))
        if (auto* b = min->getComponent<eng::Button>()) b->interactable = level > 0;
}

// Changes the skull total by n and derives everything else from it. The total, the level and the
// home button's text are updated even with the screen closed; the rest needs the panel.
void startControl::changeScull(int n) {
    auto* store = scene().service<eng::Store>();
    const std::vector<int>& steps = tools->constConfig.at(0).hardScullStep;
    const int levels = static_cast<int>(steps.size());
    scullNum += n;
    if (store) store->save("scullNum", std::int32_t{scullNum});
    // Counts the thresholds reached, which must be in ascending order. With steps of 3, 6 and 10,
    // 7 skulls pass two of them: hardSetNow is 2, and the text shows 3 because it counts from 1.
    hardSetNow = 0;
    while (hardSetNow < levels && scullNum >= steps[static_cast<std::size_t>(hardSetNow)]) ++hardSetNow;
    const std::string hardText = tools->getLocalString("hard") + std::to_string(hardSetNow + 1);
    if (eng::Node* ui = UIParent.get())
        if (eng::Node* button = ui->find("hardButton")) setText(button->child("text"), hardText);
    if (store) store->save("hardSetNow", std::int32_t{hardSetNow});

    eng::Node* panel = panelOf(curseScreen_);
    // Without thresholds there is no span to draw, and the indexing below would start at -1.
    if (!panel || levels == 0) return;
    // The bar shows the way through the current level's span of skulls.
    const int s = hardSetNow == levels ? levels - 1 : hardSetNow;
    // With steps of 3, 6 and 10 and 7 skulls, the span runs from 6 to 10: the fill is a quarter of
    // the bar and the label reads "7/10". With all the steps reached, the last span stays and the
    // fill is full.
    const int from = s == 0 ? 0 : steps[static_cast<std::size_t>(s - 1)];
    const int to = steps[static_cast<std::size_t>(s)];
    eng::Node* bar = panel->child("hardBar");
    if (eng::Node* fill = bar ? bar->child("progress") : nullptr) {
        const float share = hardSetNow == levels ? 1.0f
                                                 : static_cast<float>(scullNum - from) / static_cast<float>(to - from);
        spanShare(*fill, share);
    }
    setText(panel->child("scullNum"), std::to_string(scullNum) + "/" + std::to_string(to));
    setText(panel->child("hardText"), hardText);
    for (const auto& [id, curse] : tools->curseConfig)
        if (eng::Node* row = curseRow(*panel, id)) refreshCurseRow(*row, id);
    const auto& bonus = tools->constConfig.at(0).hardExpAddRatio;
    // The first bonus belongs to hardSetNow 1, hence the index one lower. Level 0, or a level
    // beyond the bonus list, shows 0%.
    const float ratio = hardSetNow > 0 && static_cast<std::size_t>(hardSetNow - 1) < bonus.size()
                            ? bonus[static_cast<std::size_t>(hardSetNow - 1)] * 100
                            : 0;
    setText(panel->child("expUpNum"), tools->getLocalString("get") + "+" + general(ratio) + "%");
    if (eng::Node* line = bar ? bar->child("line") : nullptr) {
        // The span's length differs between levels, so the old marks go and new ones are placed.
        for (const auto& c : line->children()) scene().destroy(*c);
        const int steps_ = to - from;
        // Marks stand between skulls and not at the bar's ends: a span of 4 gets three, at 0.25,
        // 0.5 and 0.75.
        for (int j = 1; j < steps_; ++j) {
            eng::Node* mark = tools->setAObject(tools->loadPrefab("curseProgressLine"), *line, {0, 0});
            if (!mark) break;
            mark->setLocalScale({1, 1, 0});
            mark->setActive(true);
            standAtShare(*mark, static_cast<float>(j) / static_cast<float>(steps_));
        }
    }
}

void startControl::raiseCurse(int id) {
    tools->playAudio("click");
    const std::vector<int>& steps = tools->constConfig.at(0).hardScullStep;
    const int levels = static_cast<int>(steps.size());
    const int best = hardCompleteNow;
    // The skulls may reach one level above the best level won, no further.
    if (best == -1 || (best < levels && scullNum == steps[static_cast<std::size_t>(best)])) {
        tools->showSmallTips(tools->getLocalString("addHardFail0") + std::to_string(best + 2) +
                             tools->getLocalString("addHardFail1"));
        return;
    }
    // Equality is enough here because presses add one skull at a time.
    if (levels > 0 && scullNum == steps.back()) {
        tools->showSmallTips(tools->getLocalString("maxHard"));
        return;
    }
    if (static_cast<std::size_t>(id) >= scullLevel.size()) scullLevel.resize(static_cast<std::size_t>(id) + 1, 0);
    // Raised before changeScull, which redraws the rows from scullLevel. The curse's own maxLevel
    // is not tested here: refreshCurseRow turns the add button off when it is reached.
    scullLevel[static_cast<std::size_t>(id)] += 1;
    changeScull(1);
    if (auto* store = scene().service<eng::Store>())
        store->save("scullLevel", eng::IntList{{scullLevel.begin(), scullLevel.end()}});
}

void startControl::lowerCurse(int id) {
    // A curse at level 0 has no skull to give back, so the total stays equal to the sum of the
    // levels.
    if (static_cast<std::size_t>(id) >= scullLevel.size() || scullLevel[static_cast<std::size_t>(id)] <= 0) return;
    tools->playAudio("click");
    scullLevel[static_cast<std::size_t>(id)] -= 1;
    changeScull(-1);
    if (auto* store = scene().service<eng::Store>())
        store->save("scullLevel", eng::IntList{{scullLevel.begin(), scullLevel.end()}});
}

}  // namespace game
