// The start-skill screen before a new run: stones draw skill cards into the permanent deck, the
// deck is shown by kind, and up to two cards are equipped as the run's start skills. The cards
// are only used up when the run starts (startRun), so closing the screen costs nothing.
#include <algorithm>

#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/powers/button_event.h"

namespace game {

namespace {

// Turns stones into cards, shows the cards owned and collects the picks for a run. startSkillPack
// is the saved deck, with entries of a skill id followed by its card counts at levels 0, 1 and 2;
// startSkills_ holds the picks of this visit as pairs of id and level. Drawing adds to the deck,
// while equipping and unequipping touch just the picks. The renew methods redraw from these lists
// and the stone count, so a change must be followed by the renew calls that show it. The start
// button hands the picks to the caller's callback, and useStartSkillCards takes the cards out of
// the deck.
constexpr int kStoneShown = 100;  // the stone label reads "12/100"
constexpr int kIconsPerRow = 3;
// The layout subtracts one column width to centre a row, which fits three icons: they stand at
// -100, 0 and 100.
constexpr float kIconColumn = 100, kIconRow = 130;

void setText(eng::Node* n, const std::string& text) {
    if (auto* label = n ? n->getComponent<eng::Label>() : nullptr) label->setText(text);
}

eng::Button* buttonOf(eng::Node* n) {
    return n ? n->getComponent<eng::Button>() : nullptr;
}

// Replaces the listeners instead of adding one, so binding a button twice does not make a press
// act twice. A missing node or button is skipped.
void onClick(eng::Node* n, std::function<void()> action) {
    if (auto* button = buttonOf(n)) {
        button->removeAllListeners();
        button->addListener(std::move(action));
    }
}

// Where the last layout put a node's centre, in canvas units.
eng::Vec2 canvasCentreOf(const eng::Node& n) {
    const auto* ui = n.getComponent<eng::UiBehaviour>();
    const eng::Canvas* canvas = ui ? ui->canvas() : n.getComponentInParent<eng::Canvas>();
    // A node that has not been laid out has no placement yet; the middle of the reference screen
    // stands in for it.
    if (const eng::UiPlacement* placed = canvas ? canvas->placementOf(n) : nullptr)
        return placed->toCanvas.apply(placed->rect.center());
    return {eng::Canvas::kReferenceWidth / 2, eng::Canvas::kReferenceHeight / 2};
}

// Compares the id alone, so a skill held at one level also blocks its cards of other levels.
bool holdsSkill(const std::vector<std::array<int, 2>>& chosen, int id) {
    return std::any_of(chosen.begin(), chosen.end(), [id](const auto& s) { return s[0] == id; });
}

// Index 0 is the id, so level 0 is at index 1. For {7, 2, 0, 1}, level 0 gives 2 and level 2 gives
// 1; an entry too short for the level gives 0.
int cardCount(const std::vector<int>& entry, int level) {
    const auto at = static_cast<std::size_t>(level + 1);
    return at < entry.size() ? entry[at] : 0;
}

}  // namespace

// Opens the screen with no picks. If it cannot be shown, the callback gets an empty list at once,
// so the caller can still go on; the close button does not call it at all.
void startControl::showChooseStartSkill(ssCall callBack) {
    eng::Node* ui = UIParent.get();
    if (!ui) {
        if (callBack) callBack({});
        return;
    }
    tools->playAudio("click");
    startSkills_.clear();
    // A screen left from an earlier call is removed, since startSkillScreen_ can follow just one.
    if (eng::Node* old = startSkillScreen_.get()) scene().destroy(*old);
    eng::Node* screen =
        tools->setAObject(tools->loadPrefab("chooseStartSkillNode"), *ui, ui->position().xy());
    if (!screen) {
        if (callBack) callBack({});
        return;
    }
    startSkillScreen_ = screen->handle();
    eng::Node* panel = screen->child("panel") ? screen->child("panel") : screen;
    for (const char* slot : {"skillSet0", "skillSet1"}) {
        eng::Node* n = panel->child(slot);
        if (auto* press = n ? n->getComponent<buttonEvent>() : nullptr) press->setEnabled(false);
        if (auto* button = buttonOf(n)) button->setEnabled(false);
    }
    // Must come before renewAdv2Stone, whose text and state depend on the count that a new day
    // resets.
    checkDailyStone();
    renewAdv2Stone();
    eng::Handle<startControl> self = handleAs<startControl>();
    onClick(panel->child("adv2Stone"), [self] {
        if (self) self->pressAdv2Stone();
    });
    renewStartSkillScreen();
    renewStartSkillSets();
    onClick(panel->child("drawTen"), [self] {
        if (self) self->drawStartSkill(10);
    });
    onClick(panel->child("drawOne"), [self] {
        if (self) self->drawStartSkill(1);
    });
    onClick(panel->child("close"), [self] {
        if (!self) return;
        self->tools->playAudio("click");
        if (eng::Node* s = self->startSkillScreen_.get()) s->scene()->destroy(*s);
        self->startSkills_.clear();
    });
    onClick(panel->child("start"), [self, callBack] {
        if (!self) return;
        self->tools->playAudio("click");
        if (eng::Node* s = self->startSkillScreen_.get()) s->scene()->destroy(*s);
        // Takes the picks out and leaves startSkills_ empty before the callback runs, so nothing
        // is left over for the next visit.
        const std::vector<std::array<int, 2>> chosen = std::exchange(self->startSkills_, {});
        if (callBack) callBack(chosen);
    });
}

// Redraws what a draw changes: the three packs, the stone count and the draw buttons. The two
// equipped slots are left to renewStartSkillSets.
void startControl::renewStartSkillScreen() {
    for (int pack = 0; pack < 3; ++pack) renewStartSkillPack(pack);
    renewStoneNum();
    renewDrawButtons();
}

void startControl::renewStoneNum() {
    if (eng::Node* screen = startSkillScreen_.get())
        setText(screen->find("panel/icon/stoneNum"),
                std::to_string(stoneNum) + "/" + std::to_string(kStoneShown));
}

void startControl::renewDrawButtons() {
    eng::Node* screen = startSkillScreen_.get();
    if (!screen) return;
    // A card costs a stone: each button shows its price beside the stone.
    setText(screen->find("panel/drawOne/stone/price"), "1");
    setText(screen->find("panel/drawTen/stone/price"), "10");
    if (auto* ten = buttonOf(screen->find("panel/drawTen"))) ten->interactable = stoneNum >= 10;
    // One card needs one stone, whatever the count: a button greyed out at 0 stones must come
    // back once a reward brings the count to 10 or more.
    if (auto* one = buttonOf(screen->find("panel/drawOne"))) one->interactable = stoneNum >= 1;
}

// Draws count cards, adds them to the deck, pays for them and redraws. The redraw comes last
// because it reads the new deck and the new stone count.
void startControl::drawStartSkill(int count) {
    // The buttons are greyed out below their price; a press that reaches here anyway changes
    // nothing.
    if (stoneNum < count) return;
    tools->playAudio("click");
    tools->playAudio("drawStartSkill");
    const auto& pools = tools->constConfig.at(0);
    // The three pools are joined and drawn from as one, so a longer pool comes up more often, and
    // a draw of ten can hold the same skill several times.
    std::vector<int> pool = pools.handSkillPool;
    pool.insert(pool.end(), pools.statueSkillPool.begin(), pools.statueSkillPool.end());
    pool.insert(pool.end(), pools.blessSkillPool.begin(), pools.blessSkillPool.end());
    // Leaves before the stones are taken, so an empty pool costs nothing.
    if (pool.empty()) return;
    std::vector<int> drawn;
    for (int n = 0; n < count; ++n)
        drawn.push_back(pool[static_cast<std::size_t>(
            scene().random().range(0, static_cast<int>(pool.size())))]);
    showDrawResult(drawn);
    for (int id : drawn) addStartSkillCard(id);
    auto* store = scene().service<eng::Store>();
    if (store) {
        eng::IntArrayList deck;
        for (const auto& entry : startSkillPack)
            deck.values.emplace_back(entry.begin(), entry.end());
        store->save("startSkillPack", deck);
    }
    stoneNum -= count;
    if (store) store->save("stoneNum", std::int32_t{stoneNum});
    renewStartSkillScreen();
}

// New cards come in at level 0. A known skill's entry is first filled up to four numbers, so {7}
// becomes {7, 0, 0, 0} and then {7, 1, 0, 0}; an unknown skill gets a new entry at the end.
void startControl::addStartSkillCard(int id) {
    for (auto& entry : startSkillPack) {
        if (entry.empty() || entry[0] != id) continue;
        if (entry.size() < 4) entry.resize(4, 0);
        ++entry[1];
        return;
    }
    startSkillPack.push_back({id, 1, 0, 0});
}

void startControl::showDrawResult(const std::vector<int>& ids) {
    eng::Node* ui = UIParent.get();
    if (!ui) return;
    eng::Node* popup = tools->setAObject(tools->loadPrefab("getNode"), *ui, {0, 0});
    if (!popup) return;
    popup->setAnchoredPosition({0, 0});
    if (eng::Node* glow = popup->child("glow")) glow->setActive(ids.size() == 1);
    if (eng::Node* back = popup->child("cardBack")) back->setActive(true);
    eng::Handle<startControl> self = handleAs<startControl>();
    for (std::size_t n = 0; n < ids.size(); ++n) {
        // A single card has its own node, "skillIcon-1"; ten cards use "skillIcon0" to
        // "skillIcon9". A card without a node is not shown but is still added to the deck by
        // drawStartSkill.
        eng::Node* icon = popup->child(ids.size() == 1 ? std::string("skillIcon-1")
                                                       : "skillIcon" + std::to_string(n));
        if (!icon) continue;
        const std::array<int, 2> skill{ids[n], 0};
        icon->setActive(true);
        if (eng::Node* badge = icon->child("numBack")) badge->setActive(false);
        renewSkillButton(*icon, skill);
        setText(icon->child("name"), tools->getLocalString("skillName" + std::to_string(skill[0])));
        if (auto* press = icon->getComponent<buttonEvent>()) {
            eng::Handle<eng::Node> iconHandle = icon->handle();
            press->initButton(
                false, 0, [] {},
                [self, iconHandle, skill] {
                    if (self && iconHandle) self->showSkillTips(*iconHandle, skill, {0, 150});
                },
                [self] {
                    if (self) self->hideSkillTips();
                },
                true);
        }
    }
    eng::Handle<eng::Node> handle = popup->handle();
    // The popup can be closed without the home control, so the listener keeps the tools pointer
    // itself.
    Tools* hub = tools;
    // Both the popup itself and its close button remove it; onClick passes over a missing close
    // button.
    for (eng::Node* closer : {popup, popup->child("close")})
        onClick(closer, [handle, hub] {
            hub->playAudio("click");
            if (handle) handle->scene()->destroy(*handle);
        });
}

// Builds one pack's list anew: one icon for each level of a skill of which the deck holds cards.
// Entries whose id is not in the skill table are left out, as are those of another type.
void startControl::renewStartSkillPack(int pack) {
    eng::Node* screen = startSkillScreen_.get();
    eng::Node* content =
        screen ? screen->find("panel/skill" + std::to_string(pack) + "/viewport/content") : nullptr;
    if (!content) return;
    for (const auto& child : content->children()) scene().destroy(*child);

    std::vector<std::array<int, 2>> icons;
    for (const auto& entry : startSkillPack) {
        if (entry.empty()) continue;
        const auto skill = tools->selfSkillConfig.find(entry[0]);
        if (skill == tools->selfSkillConfig.end() || skill->second.type != pack) continue;
        for (int level = 0; level < 3; ++level)
            if (cardCount(entry, level) > 0) icons.push_back({entry[0], level});
    }
    const int rows =
        (static_cast<int>(icons.size()) - 1) / kIconsPerRow;  // truncates: 0 for 0..3 icons
    // The height has room for at least one row. Three icons give rows 0 and a height of 130, four
    // give rows 1 and 260, and an empty pack still gets 130.
    content->setSize({content->rect().size.x, static_cast<float>(rows) * kIconRow + kIconRow});

    const auto prefab = tools->loadPrefab("skillIcon");
    eng::Handle<startControl> self = handleAs<startControl>();
    for (std::size_t b = 0; b < icons.size(); ++b) {
        const std::array<int, 2> skill = icons[b];
        eng::Node* icon = tools->setAObject(prefab, *content, {0, 0});
        if (!icon) continue;
        const int column = static_cast<int>(b) % kIconsPerRow,
                  row = static_cast<int>(b) / kIconsPerRow;
        // Icon 4 is in column 1 of row 1, so it stands at x 0 and y -180.
        icon->setAnchoredPosition({static_cast<float>(column) * kIconColumn - kIconColumn,
                                   -static_cast<float>(row) * kIconRow - 50});
        renewSkillButton(*icon, skill);
        const auto entry =
            std::find_if(startSkillPack.begin(), startSkillPack.end(),
                         [&](const auto& e) { return !e.empty() && e[0] == skill[0]; });
        // Compares id and level, since cards of one skill at two levels have separate icons.
        const bool equipped =
            std::find(startSkills_.begin(), startSkills_.end(), skill) != startSkills_.end();
        // An equipped card is still in the deck, so the icon shows one less: 3 owned with one
        // equipped reads 2. The entry is sure to be found, because the icons were gathered from
        // the same deck just above.
        setText(icon->find("numBack/num"),
                std::to_string(cardCount(*entry, skill[1]) - (equipped ? 1 : 0)));
        setText(icon->child("name"), tools->getLocalString("skillName" + std::to_string(skill[0])));
        if (auto* press = icon->getComponent<buttonEvent>()) press->setEnabled(false);
        eng::Handle<eng::Node> iconHandle = icon->handle();
        onClick(icon, [self, iconHandle, skill, pack] {
            if (self && iconHandle) self->showStartSkillChoose(*iconHandle, skill, pack);
        });
    }
}

// Opens the card's details with an equip button over the screen. A press on the popup itself
// closes it; the equip button goes on to equipStartSkill.
void startControl::showStartSkillChoose(eng::Node& icon, const std::array<int, 2>& skill,
                                        int pack) {
    eng::Node* parent = shareParent.get();
    if (!parent) return;
    tools->playAudio("click");
    eng::Node* popup = tools->setAObject(tools->loadPrefab("skillStartChoose"), *parent, {0, 0});
    if (!popup) return;
    popup->setAnchoredPosition({0, 0});
    eng::Handle<eng::Node> popupHandle = popup->handle();
    onClick(popup, [popupHandle] {
        if (popupHandle) popupHandle->scene()->destroy(*popupHandle);
    });
    eng::Node* card = popup->child("skill");
    if (!card) return;
    setSkillCard(*card, skill);
    // Beside the icon, on the side away from the screen's edge, and kept whole on the screen.
    // The canvas's own size: 1280x720 units on a desktop, fewer on a phone.
    const eng::Canvas* on = card->getComponentInParent<eng::Canvas>();
    const float width = on ? on->rect().width : eng::Canvas::kReferenceWidth;
    const float height = on ? on->rect().height : eng::Canvas::kReferenceHeight;
    // Pack 0 opens its card 200 units to the right of the icon, the other packs 200 to the left,
    // both 20 up.
    eng::Vec2 centre = canvasCentreOf(icon) + eng::Vec2{pack == 0 ? 200.0f : -200.0f, 20};
    if (card->hasRect()) {
        const eng::Vec2 half = card->rect().size / 2;
        const float equipBelow = 70;  // the equip button hangs under the card
        // On a canvas 1280 wide, a card 300 wide keeps its centre between 150 and 1130. The
        // std::max keeps the upper bound from falling below the lower on a small canvas, where
        // std::clamp would be undefined.
        centre.x = std::clamp(centre.x, half.x, std::max(half.x, width - half.x));
        centre.y = std::clamp(centre.y, half.y + equipBelow,
                              std::max(half.y + equipBelow, height - half.y));
    }
    // Changes from canvas coordinates to an offset from the middle: on 1280x720 the point (640,
    // 360) becomes (0, 0).
    card->setAnchoredPosition(centre - eng::Vec2{width / 2, height / 2});
    eng::Handle<startControl> self = handleAs<startControl>();
    onClick(card->child("equip"), [self, popupHandle, skill] {
        if (self && popupHandle) self->equipStartSkill(*popupHandle, skill);
    });
}

// Adds a pick unless two are held or the skill is already among them; a refusal shows a tip and
// leaves the popup open. The full slots are tested first, so their tip wins when both apply.
void startControl::equipStartSkill(eng::Node& popup, const std::array<int, 2>& skill) {
    tools->playAudio("click");
    if (startSkills_.size() >= 2) {
        tools->showSmallTips(tools->getLocalString("cantEquip"));
        return;
    }
    if (holdsSkill(startSkills_, skill[0])) {
        tools->showSmallTips(tools->getLocalString("haveEquiped"));
        return;
    }
    // The deck is not touched; the packs are redrawn because the equipped card lowers its icon's
    // number by one.
    startSkills_.push_back(skill);
    for (int pack = 0; pack < 3; ++pack) renewStartSkillPack(pack);
    renewStartSkillSets();
    scene().destroy(popup);
}

// Takes the pick out of a slot and closes the gap: with two picks, removing slot 0 moves the
// second into it. Both slots are therefore drawn and bound again, and the tip is hidden since its
// slot may now hold another skill.
void startControl::unequipStartSkill(std::size_t slot) {
    if (slot >= startSkills_.size()) return;
    startSkills_.erase(startSkills_.begin() + static_cast<std::ptrdiff_t>(slot));
    hideSkillTips();
    renewStartSkillSets();
    for (int pack = 0; pack < 3; ++pack) renewStartSkillPack(pack);
}

// Shows the picks in order in the two slots and binds the filled ones to their present index, so
// it must run after each change to startSkills_.
void startControl::renewStartSkillSets() {
    eng::Node* screen = startSkillScreen_.get();
    if (!screen) return;
    eng::Handle<startControl> self = handleAs<startControl>();
    for (std::size_t j = 0; j < 2; ++j) {
        eng::Node* slot = screen->find("panel/skillSet" + std::to_string(j));
        if (!slot) continue;
        auto* press = slot->getComponent<buttonEvent>();
        auto* button = buttonOf(slot);
        const bool filled = j < startSkills_.size();
        // An empty slot does not react to presses, as there is nothing to remove or explain.
        if (press) press->setEnabled(filled);
        if (button) button->setEnabled(filled);
        if (eng::Node* text = slot->child("text")) text->setActive(!filled);
        if (filled) {
            const std::array<int, 2> skill = startSkills_[j];
            renewSkillButton(*slot, skill);
            eng::Handle<eng::Node> slotHandle = slot->handle();
            if (press)
                press->initButton(
                    true, 0.5f,
                    [self, j] {
                        if (self) self->unequipStartSkill(j);
                    },
                    [self, slotHandle, skill] {
                        if (self && slotHandle) self->showSkillTips(*slotHandle, skill, {0, 200});
                    },
                    [self] {
                        if (self) self->hideSkillTips();
                    },
                    true);
        } else {
            // Gives an emptied slot its placeholder picture again, since renewSkillButton drew a
            // skill on it while it was filled.
            if (auto* image = slot->getComponent<eng::Image>()) {
                image->atlas = "image/ui/ui";
                image->sprite = "emptySkill";
            }
            if (eng::Node* back = slot->child("back"))
                if (auto* image = back->getComponent<eng::Image>())
                    image->color = {0.78431374f, 0.78431374f, 0.78431374f, 1};
        }
    }
}

// Takes one card per pick from the deck and saves it. The pick {7, 2} turns {7, 2, 0, 1} into {7,
// 2, 0, 0}. A count does not go below 0, and an entry without cards stays in the deck but gets no
// icon.
void startControl::useStartSkillCards(const std::vector<std::array<int, 2>>& chosen) {
    for (const auto& skill : chosen) {
        for (auto& entry : startSkillPack) {
            if (entry.empty() || entry[0] != skill[0]) continue;
            const auto at = static_cast<std::size_t>(skill[1] + 1);
            if (at < entry.size() && entry[at] > 0) --entry[at];
            break;
        }
    }
    if (auto* store = scene().service<eng::Store>()) {
        eng::IntArrayList deck;
        for (const auto& entry : startSkillPack)
            deck.values.emplace_back(entry.begin(), entry.end());
        store->save("startSkillPack", deck);
    }
}

// The stone button's day: a new calendar date brings back the free stones. A date earlier than
// the last reset (the clock was set back, or the device crossed time zones) only keeps today's
// count: it never costs the player the profile.
void startControl::checkDailyStone() {
    const eng::DateTime today = eng::DateTime::now();
    // Arrays compare from the first element on, so year, month and day in this order give calendar
    // order, and the time of day plays no part.
    auto dateOf = [](const eng::DateTime& d) { return std::array<int, 3>{d.year, d.month, d.day}; };
    if (dateOf(lastDate) >= dateOf(today)) return;
    adsStoneTimes = 0;
    lastDate = today;
    if (auto* store = scene().service<eng::Store>()) {
        store->save("adsStoneTimes", std::int32_t{adsStoneTimes});
        store->save("lastDate", lastDate);
    }
}

// Shows the button's three stages: a count of 0 offers the free stones, 1 to 10 offers an ad, and
// 11 means full. The free press sets 1 and an ad adds 1, so a day allows ten ads and, with 5 free
// stones, 15 stones in all.
void startControl::renewAdv2Stone() {
    eng::Node* screen = startSkillScreen_.get();
    eng::Node* button = screen ? screen->find("panel/adv2Stone") : nullptr;
    if (!button) return;
    const char* key = adsStoneTimes == 0    ? "dailyGetStone"
                      : adsStoneTimes <= 10 ? "advGetStone"
                                            : "advFull";
    setText(button->child("text"), tools->getLocalString(key));
    if (auto* b = buttonOf(button)) b->interactable = adsStoneTimes <= 10;
}

// Adds, saves and redraws the stone count but not the draw buttons; callers run renewDrawButtons,
// since the new count may make a draw affordable.
void startControl::addStones(int n) {
    stoneNum += n;
    if (auto* store = scene().service<eng::Store>())
        store->save("stoneNum", std::int32_t{stoneNum});
    renewStoneNum();
}

void startControl::pressAdv2Stone() {
    tools->playAudio("click");
    auto* store = scene().service<eng::Store>();
    if (adsStoneTimes == 0) {
        addStones(5);
        adsStoneTimes = 1;
        if (store) store->save("adsStoneTimes", std::int32_t{adsStoneTimes});
    } else if (adsStoneTimes <= 10) {
        eng::Handle<startControl> self = handleAs<startControl>();
        // The stone and the count are given in the callback, so an ad that never calls back uses
        // up none of the day's ten. The screen may have been closed by then; the renew methods
        // find no screen and return, while the stone is still saved.
        ShowExpressRewardAd([self] {
            if (!self) return;
            self->addStones(1);
            ++self->adsStoneTimes;
            if (auto* s = self->scene().service<eng::Store>())
                s->save("adsStoneTimes", std::int32_t{self->adsStoneTimes});
            self->renewAdv2Stone();
            self->renewDrawButtons();
        });
    }
    // Shows the result of the free stones. An ad may finish after this point, which is why its
    // callback redraws as well.
    renewAdv2Stone();
    renewDrawButtons();
}

}  // namespace game
