// The talent screen: experience buys levels of permanent upgrades, and a reset refunds them.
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

constexpr eng::Color kAffordable{0.957f, 0.957f, 0.957f, 1};  // #f4f4f4
constexpr eng::Color kOutOfReach{0.937f, 0.49f, 0.341f, 1};    // #ef7d57

eng::Label* labelOf(eng::Node* n) {
    return n ? n->getComponent<eng::Label>() : nullptr;
}

void setText(eng::Node* n, const std::string& text) {
    if (auto* label = labelOf(n)) label->setText(text);
}

// The rows sit in the panel's scrolled list (one column on a phone).
eng::Node* talentRow(eng::Node& panel, int id) {
    return panel.find("list/content/talent" + std::to_string(id));
}

}  // namespace

// The plus comes from the sign of perLevel, not of the value, so a gain at level 0 reads "+0"; a
// minus is printed by the number itself. With perLevel 0.05, level 3 and a nonzero showType the
// value is 0.05 * 100 * 3 = 15, shown as "+15%"; with showType 0 and perLevel 2 it is "+6".
std::string startControl::bonusText(float perLevel, int level, int showType) {
    // Single precision, as the bonus itself is; printed with at most 7 significant digits.
    float value = showType != 0 ? perLevel * 100.0f * static_cast<float>(level) : perLevel * static_cast<float>(level);
    value += 0.0f;  // a negative bonus at level 0 is 0, not "-0"
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.7g", static_cast<double>(value));
    return std::string(perLevel > 0 ? "+" : "") + digits + (showType != 0 ? "%" : "");
}

void startControl::showTalent() {
    eng::Node* ui = UIParent.get();
    if (!ui) return;
    tools->playAudio("click");
    eng::Node* screen = tools->setAObject(tools->loadPrefab("talentNode"), *ui, ui->position().xy());
    if (!screen) return;
    // Without a "panel" child the screen itself serves as the panel; refreshTalentRows, buyTalent
    // and resetTalents use the same fallback, so they all reach the same rows.
    eng::Node* panel = screen->child("panel") ? screen->child("panel") : screen;
    setText(panel->child("expNum"), std::to_string(expNum));
    // The listeners run after this call has returned, when the controller or the screen may be
    // gone, so they hold handles and test them before use instead of keeping pointers.
    eng::Handle<startControl> self = handleAs<startControl>();
    eng::Handle<eng::Node> screenHandle = screen->handle();
    for (const auto& [id, talent] : tools->talentConfig) {
        eng::Node* row = talentRow(*panel, id);
        if (!row) continue;
        setText(row->child("des"), tools->getLocalString("talentDes" + std::to_string(id)));
        if (eng::Node* icon = row->child("icon"))
            if (auto* image = icon->getComponent<eng::Image>()) image->sprite = "talentIcon" + std::to_string(id);
        refreshTalentRow(*row, id);
        if (eng::Node* add = row->child("add"))
            if (auto* button = add->getComponent<eng::Button>())
                button->addListener([self, screenHandle, id = id] {
                    if (self && screenHandle) self->buyTalent(*screenHandle, id);
                });
    }
    auto onClick = [panel](const char* name, std::function<void()> action) {
        eng::Node* n = panel->child(name);
        if (auto* b = n ? n->getComponent<eng::Button>() : nullptr) b->addListener(std::move(action));
    };
    onClick("reset", [self, screenHandle] {
        if (self && screenHandle) self->resetTalents(*screenHandle);
    });
    onClick("close", [self, screenHandle] {
        if (!self) return;
        self->tools->playAudio("click");
        if (screenHandle) screenHandle->scene()->destroy(*screenHandle);
    });
}

void startControl::refreshTalentRow(eng::Node& row, int id) {
    const talentMeta& talent = tools->talentConfig.at(id);
    // The level list may be shorter than the table's ids require; a talent beyond its end counts
    // as level 0.
    const int level = static_cast<std::size_t>(id) < talentLevel.size() ? talentLevel[static_cast<std::size_t>(id)] : 0;
    setText(row.child("num"), bonusText(talent.dataPerLevel, level, talent.showType));
    eng::Node* add = row.child("add");
    auto* button = add ? add->getComponent<eng::Button>() : nullptr;
    // The cost list also sets the top level: cost[n] pays for the step from level n to n + 1. With
    // costs {10, 20, 30}, level 1 shows 20 as the next price, and level 3 is full, where cost[3]
    // would lie past the end.
    const int top = static_cast<int>(talent.cost.size());
    const bool full = level >= top;
    setText(row.child("level"), tools->getLocalString("uiTalentLevel") + std::to_string(level) + "/" + std::to_string(top));
    if (button) button->interactable = !full;
    if (!add) return;
    const int price = full ? 0 : talent.cost[static_cast<std::size_t>(level)];
    setText(add->child("num"), full ? tools->getLocalString("levelFull") : std::to_string(price));
    // Green only while the player can pay; a tap on a price out of reach still says why.
    const bool affordable = !full && expNum >= price;
    if (auto* image = add->getComponent<eng::Image>()) image->sprite = affordable ? "buttonGreen" : "button";
    if (button) button->pressedSprite = affordable ? "buttonGreenPressed" : "buttonPressed";
    if (auto* label = labelOf(add->child("num"))) label->color = affordable || full ? kAffordable : kOutOfReach;
}

void startControl::refreshTalentRows(eng::Node& screen) {
    eng::Node* panel = screen.child("panel") ? screen.child("panel") : &screen;
    for (const auto& [id, talent] : tools->talentConfig)
        if (eng::Node* row = talentRow(*panel, id)) refreshTalentRow(*row, id);
}

// Charges for the next level and raises it only if changeExpNum accepts; a full talent or a
// refused payment returns before the rows or the store are touched. The id must be in the table,
// as at() throws otherwise.
void startControl::buyTalent(eng::Node& screen, int id) {
    tools->playAudio("click");
    const talentMeta& talent = tools->talentConfig.at(id);
    // The list grows before the reference below is taken, since a resize could move the elements
    // and leave it dangling.
    if (static_cast<std::size_t>(id) >= talentLevel.size()) talentLevel.resize(static_cast<std::size_t>(id) + 1, 0);
    int& level = talentLevel[static_cast<std::size_t>(id)];
    if (level >= static_cast<int>(talent.cost.size())) return;
    if (!changeExpNum(0, talent.cost[static_cast<std::size_t>(level)], false)) return;
    level += 1;
    eng::Node* panel = screen.child("panel") ? screen.child("panel") : &screen;
    refreshTalentRows(screen);  // what is left may no longer pay for the others
    setText(panel->child("expNum"), std::to_string(expNum));
    // Saved and summed after the level has gone up, because both calls read talentLevel.
    storeTalentLevels();
    resetTalentButton();
}

// Gives back cost[0] up to cost[level - 1] of each talent: costs {10, 20, 30} at level 2 return 10
// + 20 = 30. The count also stops at the end of the cost list, so a level above the top refunds no
// more than the list holds.
void startControl::resetTalents(eng::Node& screen) {
    tools->playAudio("click");
    eng::Node* panel = screen.child("panel") ? screen.child("panel") : &screen;
    for (const auto& [id, talent] : tools->talentConfig) {
        if (static_cast<std::size_t>(id) >= talentLevel.size()) continue;
        int& level = talentLevel[static_cast<std::size_t>(id)];
        // A full refund, without the difficulty's bonus.
        for (int n = 0; n < level && n < static_cast<int>(talent.cost.size()); ++n)
            changeExpNum(1, talent.cost[static_cast<std::size_t>(n)], false);
        level = 0;
        storeTalentLevels();
        resetTalentButton();
    }
    refreshTalentRows(screen);
    setText(panel->child("expNum"), std::to_string(expNum));
}

// The whole list goes under the key that loadProfile reads at a later start; without a store
// service nothing is saved.
void startControl::storeTalentLevels() {
    if (auto* store = scene().service<eng::Store>())
        store->save("talentLevel", eng::IntList{{talentLevel.begin(), talentLevel.end()}});
}

// Levels are turned back into experience by summing the costs of their steps: 50 owned plus one
// talent at level 2 with costs {10, 20, 30} gives 80. The loop counts the same steps as the refund
// in resetTalents.
void startControl::resetTalentButton() {
    // The player's whole experience: what is owned and what the talents hold.
    int total = expNum;
    for (const auto& [id, talent] : tools->talentConfig) {
        const int level = static_cast<std::size_t>(id) < talentLevel.size() ? talentLevel[static_cast<std::size_t>(id)] : 0;
        for (int n = 0; n < level && n < static_cast<int>(talent.cost.size()); ++n) total += talent.cost[static_cast<std::size_t>(n)];
    }
    if (eng::Node* ui = UIParent.get())
        if (eng::Node* button = ui->find("talentButton")) setText(button->child("text"), std::to_string(total));
}

}  // namespace game
