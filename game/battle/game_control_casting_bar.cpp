// The skill bar: hand and statue slots, blessing rows, and arming and firing hand skills.
#include <functional>

#include "engine/platform/input.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "engine/time/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/level_colors.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/powers/button_event.h"
#include "game/powers/warning_control.h"

namespace game {

namespace {

// Anchored heights of a hand button and its back, at rest and while armed.
constexpr float kButtonRest = 60, kButtonRaised = 80;
// Hand buttons also react to a tap, so their card needs a clear hold of half a second. Statue and
// blessing icons have an empty tap and can open theirs almost at once.
constexpr float kHandLongPress = 0.5f, kIconLongPress = 0.05f;

constexpr eng::Color kEnemyBlessBack{1, 0, 0, 1};
// Paused statue skills look like a disabled button.
constexpr eng::Color kHeldBackIcon{0.55f, 0.55f, 0.55f, 0.75f};

// Blessing icons: rows of six from the row's right end leftwards, each next row a step up (or
// down, for a negative step), so that a full set of blessings stays on the screen's left part.
constexpr float kBlessIconStep = 68;
constexpr std::size_t kBlessIconsPerRow = 6;

// With a row step of 68, icon 7 is in column 1 of row 1 and lands at (-102, 68); icon 0 is at
// (-34, 0).
eng::Vec2 blessIconSpot(std::size_t j, float rowStep) {
    const auto column = static_cast<float>(j % kBlessIconsPerRow), row = static_cast<float>(j / kBlessIconsPerRow);
    return {-kBlessIconStep / 2 - kBlessIconStep * column, rowStep * row};
}

// Null both for an index past the end and for a node that is gone. An index of -1 converted to
// std::size_t is past the end too, so callers need a null check but no range check.
eng::Node* slot(const std::vector<eng::Handle<eng::Node>>& nodes, std::size_t i) {
    return i < nodes.size() ? nodes[i].get() : nullptr;
}

void tint(eng::Node* n, eng::Color c) {
    if (auto* image = n ? n->getComponent<eng::Image>() : nullptr) image->color = c;
}

// Also resets the colour to white, which removes the dimming of paused statue skills; whoever
// redraws those icons has to dim them again afterwards.
void showIcon(eng::Node* n, const std::string& sprite) {
    auto* image = n ? n->getComponent<eng::Image>() : nullptr;
    if (!image) return;
    image->atlas = "image/skill/skill";
    image->sprite = sprite;
    image->color = {1, 1, 1, 1};
}

// Reuses the component already there, so redrawing the bar does not pile up handlers on a button.
buttonEvent& pressOf(eng::Node& n) {
    auto* press = n.getComponent<buttonEvent>();
    return press ? *press : n.addComponent<buttonEvent>();
}

void destroyChildren(eng::Node* n) {
    if (!n) return;
    for (const auto& c : n->children()) n->scene()->destroy(*c);
}

// The card of an enemy blessing: red, with the enemies' own mark.
void fillEnemyBlessCard(Tools& hub, eng::Node& card, int bless) {
    // Both helpers skip a child or component the card lacks, so one missing part leaves the rest
    // filled in.
    auto text = [&card](const char* child, const std::string& value) {
        if (eng::Node* n = card.find(child))
            if (auto* label = n->getComponent<eng::Label>()) label->setText(value);
    };
    auto picture = [&card](const char* child, const char* atlas, const std::string& sprite) {
        if (eng::Node* n = card.find(child))
            if (auto* image = n->getComponent<eng::Image>()) {
                image->atlas = atlas;
                image->sprite = sprite;
            }
    };
    // Text keys and the sprite name are built from the number: blessing 3 uses enemyBlessName3,
    // enemyBlessDes3 and the sprite enemyBless3.
    const std::string id = std::to_string(bless);
    text("name", hub.getLocalString("enemyBlessName" + id));
    picture("image", "image/skill/skill", "enemyBless" + id);
    text("type", hub.getLocalString("enemyBless"));
    text("des", hub.getLocalString("enemyBlessDes" + id));
    picture("typeImage", "image/ui/ui", "enemyBlessIcon");
    tint(card.find("levelBack0"), kEnemyBlessBack);
    tint(card.find("levelBack1"), kEnemyBlessBack);
}

// A hand button rises while armed; its back (with the charge lamps) goes with it. The bar moves
// in real time, as the game runs slowed while a skill is armed and stands still behind a choice.
void moveButton(eng::Node* button, eng::Node* back, float height, float seconds) {
    // Only the height is animated; x keeps its current value. Either node may be null or lack a
    // rect.
    for (eng::Node* n : {button, back})
        if (n && n->hasRect())
            eng::tween::anchorPos(*n, {n->rect().anchoredPosition.x, height}, seconds).unscaled();
}

}  // namespace

// Redraws the whole bar from the packs. Press handlers capture the battle state, slot numbers and
// entries as they are now, so this has to run again after any of them changes.
void gameControl::renewSkillShow() {
    // A card held open now loses its end with the old set-up (or with its icon): close it here.
    hideBarCard();
    Tools* hub = tools;
    startControl* home = sc;
    eng::Handle<gameControl> battleHandle = handleAs<gameControl>();
    // A long press shows the home controller's shared card next to the icon; in battle the
    // game slows down while it is held.
    auto cardPress = [battleHandle](bool slows, eng::Node& near, eng::Vec2 offset,
                                    std::function<void(eng::Node & card)> fill) {
        // The press may arrive after the icon has been destroyed by a redraw; showBarCard then
        // gets null and places no card.
        eng::Handle<eng::Node> at = near.handle();
        return std::pair<buttonEvent::call, buttonEvent::call>{
            [battleHandle, slows, at, offset, fill] {
                if (battleHandle) battleHandle->showBarCard(slows, at.get(), offset, fill);
            },
            [battleHandle] {
                if (battleHandle) battleHandle->hideBarCard();
            }};
    };
    // The home controller is used only inside the returned function, which showBarCard calls after
    // sc has placed a card. The entry is copied, so the card shows what was drawn even if the pack
    // changes.
    auto skillCard = [home](skillEntry entry) {
        return [home, entry](eng::Node& card) { home->setSkillCard(card, entry); };
    };
    const eng::Vec2 besideIcon{-100, -170};
    const bool battle = inBattle;
    auto drawSlots = [&](const std::vector<skillEntry>& pack,
                         const std::vector<eng::Handle<eng::Node>>& buttons,
                         const std::vector<eng::Handle<eng::Node>>& frames, bool hand) {
        // Runs over the buttons, not the pack: with 5 buttons and 3 skills, the last two buttons
        // are hidden and their frames take the empty colour. A skill id missing from the table is
        // treated like an empty slot.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            eng::Node* button = slot(buttons, i);
            eng::Node* frame = slot(frames, i);
            const selfSkillMeta* skill = i < pack.size() ? skillMeta(pack[i][0]) : nullptr;
            if (!skill) {
                if (button) button->setActive(false);
                tint(frame, kEmptySlotColor);
                continue;
            }
            // The second number of an entry is its level, which sets the frame's colour.
            tint(frame, levelColor(pack[i][1]));
            if (!button) continue;
            button->setActive(true);
            showIcon(button, skill->icon);
            const auto [longPress, longEnd] = cardPress(
                battle, *button, hand ? eng::Vec2{0, 200} : besideIcon, skillCard(pack[i]));
            eng::Handle<gameControl> self = handleAs<gameControl>();
            const int index = static_cast<int>(i);
            // Statue slots keep this empty tap, as their skills are cast by useCommonAttack and
            // not by hand.
            buttonEvent::call tap = [] {};
            if (hand)
                tap = [self, index] {
                    if (self) self->skillButtonEvent(index);
                };
            pressOf(*button).initButton(battle, hand ? kHandLongPress : kIconLongPress, tap,
                                        longPress, longEnd, true);
        }
    };
    drawSlots(handSkillPack, handSkillButtonNode, handSkillBackNode, true);
    drawSlots(statueSkillPack, statueSkillButtonNode, statueSkillBackNode, false);
    // The packs may have shifted (a sale): the lamps follow the slots' energies.
    for (std::size_t i = 0; i < handSkillButtonBack.size(); ++i) showChargeFill(i);
    // Has to follow drawSlots, which has just set the icons back to white.
    dimStatueSkillsWhilePaused();

    // The enemies' blessing card always slows the game, in battle or not.
    auto drawIcons = [&](eng::Node* parent, std::size_t count, bool alwaysSlow, float rowStep, auto dress, auto fill) {
        // Icons are rebuilt from nothing on each redraw, so the old ones go first; otherwise the
        // rows would double.
        destroyChildren(parent);
        if (!parent) return;
        for (std::size_t j = 0; j < count; ++j) {
            eng::Node* icon = tools->setAObject(tools->loadPrefab("blessIcon"), *parent, {0, 0});
            // If the template cannot be made, the remaining icons would fail as well, so the row
            // ends here.
            if (!icon) return;
            icon->setAnchoredPosition(blessIconSpot(j, rowStep));
            dress(*icon, j);
            if (eng::Node* picture = icon->child("icon")) {
                // The press belongs to the inner picture, not the icon's root, and the card is
                // placed relative to it.
                const auto [longPress, longEnd] = cardPress(battle || alwaysSlow, *picture, besideIcon, fill(j));
                pressOf(*picture).initButton(
                    battle, kIconLongPress, [] {}, longPress, longEnd, true);
            }
        }
    };
    // The player's row stands on its button and stacks upwards; the enemies' hangs below theirs.
    drawIcons(selfBlessSkillParent.get(), blessSkillPack.size(), false, kBlessIconStep,
              [this](eng::Node& icon, std::size_t j) {
                  const skillEntry& entry = blessSkillPack[j];
                  if (const selfSkillMeta* skill = skillMeta(entry[0]))
                      showIcon(icon.child("icon"), skill->icon);
                  tint(icon.child("back"), levelColor(entry[1]));
              },
              [&](std::size_t j) { return skillCard(blessSkillPack[j]); });
    drawIcons(enemyBlessSkillParent.get(), enemyBless.size(), true, -kBlessIconStep,
              [this](eng::Node& icon, std::size_t j) {
                  showIcon(icon.child("icon"), "enemyBless" + std::to_string(enemyBless[j]));
                  tint(icon.child("back"), kEnemyBlessBack);
              },
              [hub, this](std::size_t j) {
                  // Copied out now, so the press handler does not index enemyBless later, when it
                  // may have changed.
                  const int bless = enemyBless[j];
                  return [hub, bless](eng::Node& card) { fillEnemyBlessCard(*hub, card, bless); };
              });
}

void gameControl::showBarCard(bool slows, eng::Node* near, eng::Vec2 offset,
                              const std::function<void(eng::Node& card)>& fill) {
    // Only the slow-down this card started is released with it.
    if (slows && !barCardSlowing_) {
        // Added at most once until hideBarCard: the flag stops a second press from adding another
        // 0.9 that nothing would take back.
        tools->changePause(0.9f);
        barCardSlowing_ = true;
    }
    // Set before the checks below, so the slow-down and the open state are recorded even if no
    // card can be placed, and hideBarCard still undoes them.
    barCardOpen_ = true;
    if (!sc || !near) return;
    if (eng::Node* card = sc->placeSkillTips(*near, offset)) fill(*card);
}

// Can be called at any time, also with nothing open, as renewSkillShow does: each flag guards its
// own part and is cleared, so a second call changes nothing.
void gameControl::hideBarCard() {
    if (barCardOpen_ && sc) sc->hideSkillTips();
    barCardOpen_ = false;
    if (barCardSlowing_) {
        barCardSlowing_ = false;
        tools->changePause(-0.9f);
    }
}

// A tap on a hand slot casts an instant skill, arms one that needs a touch, or disarms the one
// already armed. Arming costs nothing; the charge is taken when the skill is cast.
void gameControl::skillButtonEvent(int index) {
    const auto i = static_cast<std::size_t>(index);
    // The energy list is checked apart from the pack because it can be shorter when a skill was
    // gained between waves.
    if (!inBattle || handSkillsSealed() || index < 0 || i >= handSkillPack.size() ||
        i >= handSkillEnergyNow.size())
        return;
    // 1000 is one full charge, the amount a cast takes.
    if (handSkillEnergyNow[i] < 1000) return;
    const selfSkillMeta* skill = skillMeta(handSkillPack[i][0]);
    if (!skill) return;

    const int armed = useNow;
    // Whatever was armed is lowered and its slow-down given back first, even if it is the tapped
    // slot. Switching from slot 0 to slot 1 thus does -0.9 and then +0.9, leaving a single
    // slow-down.
    if (armed != -1) {
        moveButton(slot(handSkillButtonNode, static_cast<std::size_t>(armed)),
                   slot(handSkillButtonBack, static_cast<std::size_t>(armed)), kButtonRest, 0.05f);
        tools->changePause(-0.9f);
        if (eng::Node* tips = handSkillTips.get()) tips->setActive(false);
    }

    // Type 1 needs no touch: it is cast at once with the statue as its target. There is no touch
    // point to start from, so caster kind 0 uses the statue like kind 1, and other kinds start at
    // the button.
    if (skill->activeType == 1) {
        const eng::Vec2 statue = statueNow ? statueNow->node().position().xy() : eng::Vec2{};
        const eng::Vec2 from =
            skill->caster == 0 || skill->caster == 1 ? statue : buttonWorldPoint(index);
        castSkill(handSkillPack[i], from, statue, 1);
        changeSkillTimes(index, -1000);
        // Whatever was armed before is dropped with it.
        if (armed != -1) disarmHandSkill(0.05f);
        useNow = -1;
        return;
    }
    // A second tap on the armed button cancels it. The slow-down was already released above, so it
    // must not be released again here.
    if (index == armed) {
        disarmHandSkill(0.2f);
        return;
    }
    useNow = index;
    moveButton(slot(handSkillButtonNode, i), slot(handSkillButtonBack, i), kButtonRaised, 0.05f);
    // The common attack's marker is hidden while a touch belongs to the hand skill;
    // disarmHandSkill brings it back if the rocker is shown.
    if (eng::Node* marker = commonAttackWarningNode.get()) marker->setActive(false);
    // Paired with the -0.9 in touchEvent, useCommonAttackButtonEvent or the next tap handled here.
    // Any new way to disarm needs the same release.
    tools->changePause(0.9f);
    if (eng::Node* tips = handSkillTips.get()) {
        tips->setActive(true);
        if (eng::Node* text = tips->child("text"))
            if (auto* label = text->getComponent<eng::Label>())
                label->setText(tools->getLocalString("uiHandSkillTips"));
    }
}

// Shows a slot's energy on two lamps, one per charge of 1000. It is safe to call for a slot
// without a back, which is skipped.
void gameControl::showChargeFill(std::size_t slot) {
    eng::Node* back = slot < handSkillButtonBack.size() ? handSkillButtonBack[slot].get() : nullptr;
    if (!back) return;
    // The slot has no skill, so its lamps are hidden; nothing below switches them on again.
    if (slot >= handSkillPack.size()) {
        for (const char* lamp : {"timesLight0", "timesLight1"})
            if (eng::Node* n = back->child(lamp)) n->setActive(false);
        return;
    }
    if (slot >= handSkillEnergyNow.size())
        return;  // gained between waves: lamps come with the wave
    const float energy = handSkillEnergyNow[slot];
    // The first lamp fills up to 1000 and the second takes what lies above: 600 gives 0.6 and 0,
    // while 1400 gives 1 and 0.4.
    if (eng::Node* first = back->find("timesLight0/light"))
        if (auto* image = first->getComponent<eng::Image>())
            image->fillAmount = energy > 1000 ? 1 : energy / 1000;
    if (eng::Node* second = back->find("timesLight1/light"))
        if (auto* image = second->getComponent<eng::Image>())
            image->fillAmount = energy > 1000 ? (energy - 1000) / 1000 : 0;
}

// Follows the charge and seal conditions that skillButtonEvent tests, so it has to be called when
// either changes.
void gameControl::refreshHandButtons() {
    for (std::size_t i = 0; i < handSkillEnergyNow.size() && i < handSkillButtonNode.size(); ++i)
        if (eng::Node* button = handSkillButtonNode[i].get())
            if (auto* b = button->getComponent<eng::Button>())
                b->interactable = handSkillEnergyNow[i] >= 1000 && !handSkillsSealed();
}

void gameControl::sealHandSkills(float seconds) {
    startRoutine(handSkillSeal(seconds));
}

eng::Routine gameControl::handSkillSeal(float seconds) {
    // Counted, not flagged, because seals can overlap: with seals of 3 and 5 seconds started
    // together, the count falls to 1 after 3 seconds and reaches 0 only after 5.
    ++handSkillSeals_;
    refreshHandButtons();
    eng::Handle<eng::Node> picture;
    if (eng::Node* screen = screenGfxParent.get())
        if (eng::Node* gfx =
                tools->setAObject(tools->loadPrefab("otherGfx/cantHandSkill"), *screen, {0, 0})) {
            gfx->setLocalPosition({0, 0, 0});
            // Each seal keeps a handle to its own picture and removes just that one; the handle
            // also covers a picture that disappears during the wait.
            picture = gfx->handle();
        }
    co_await eng::wait(seconds);
    --handSkillSeals_;
    refreshHandButtons();
    if (eng::Node* gfx = picture.get()) scene().destroy(*gfx);
}

void gameControl::pauseStatueSkills(float seconds) {
    startRoutine(statueSkillPause(seconds));
}

eng::Routine gameControl::statueSkillPause(float seconds) {
    ++statueSkillPauses_;
    statueSkillPauseCD = true;
    dimStatueSkillsWhilePaused();
    co_await eng::wait(seconds);
    // The count drops first and the flag follows it. With pauses of 2 and 5 seconds started
    // together, the first to end leaves 1, so the flag stays true until the second ends.
    statueSkillPauseCD = --statueSkillPauses_ > 0;
    dimStatueSkillsWhilePaused();
}

void gameControl::dimStatueSkillsWhilePaused() {
    // Stops at the shorter of buttons and pack, leaving empty slots alone. When no pause is active
    // it sets the icons back to white.
    for (std::size_t i = 0; i < statueSkillButtonNode.size() && i < statueSkillPack.size(); ++i)
        tint(slot(statueSkillButtonNode, i),
             statueSkillPauseCD ? kHeldBackIcon : eng::Color{1, 1, 1, 1});
}

// Lowers the armed button, hides the tips and clears the selection. With nothing armed it still
// refreshes the marker and tips. It does not touch the slow-down, which stays with the caller.
void gameControl::disarmHandSkill(float seconds) {
    if (useNow != -1)
        moveButton(slot(handSkillButtonNode, static_cast<std::size_t>(useNow)),
                   slot(handSkillButtonBack, static_cast<std::size_t>(useNow)), kButtonRest,
                   seconds);
    if (eng::Node* marker = commonAttackWarningNode.get()) marker->setActive(rockerShown());
    if (eng::Node* tips = handSkillTips.get()) tips->setActive(false);
    // Cleared last, since the move above needs to know which button was armed.
    useNow = -1;
}

// Creates a range preview for the armed skill and does nothing when none is armed. The sign test
// comes before the conversion to an unsigned index.
void gameControl::showYujing() {
    if (useNow < 0 || static_cast<std::size_t>(useNow) >= handSkillPack.size()) return;
    const selfSkillMeta* skill = skillMeta(handSkillPack[static_cast<std::size_t>(useNow)][0]);
    eng::Node* bullets = bulletParent();
    if (!skill || !bullets) return;
    eng::Node* preview = tools->setAObject(tools->loadPrefab("circleWarning"), *bullets, {0, 0});
    if (!preview) return;
    // The attack-size bonus is the common attack's; a hand skill's preview leaves it out.
    const float size = skill->areaFactor * (1 + areaRatio + talentBonus(9));
    preview->setLocalScale({size, size, 0});
    if (auto* warning = preview->getComponent<warningControl>())
        warning->initWarning(skill->areaTarget);
    // The preview is made at (0, 0) and is neither moved nor removed here; this handle is how
    // other code reaches it.
    yujingNode = preview->handle();
}

// Finds where a hand button lies on the battlefield, so a skill can start from it. If the button,
// its canvas placement, the input or the camera is missing, the statue's position is used, or the
// origin without a statue.
eng::Vec2 gameControl::buttonWorldPoint(int index) const {
    const eng::Node* button = slot(handSkillButtonNode, static_cast<std::size_t>(index));
    const auto* input = scene().service<eng::Input>();
    const auto* camera = scene().service<eng::Camera>();
    const auto* canvas = button ? button->getComponentInParent<eng::Canvas>() : nullptr;
    const eng::UiPlacement* at = canvas ? canvas->placementOf(*button) : nullptr;
    if (!at || !input || !camera)
        return statueNow ? statueNow->node().position().xy() : eng::Vec2{};
    // The button's centre goes from its own space to the canvas, then to screen pixels, then to
    // the world; each step takes the result of the one before, so the order is fixed.
    const eng::Vec2 pixel = canvas->canvasToScreen(at->toCanvas.apply(at->rect.center()));
    const eng::Vec3 world = camera->screenToWorld({pixel.x, pixel.y, 10}, input->screenSize());
    return world.xy();
}

}  // namespace game
