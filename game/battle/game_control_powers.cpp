// The player's powers as the battle keeps them: attack energy, skill gains and charges, enemy
// blessings, buffs and the gain effects that fly to the counters (the weathers have their own
// file, game_control_weather.cpp).
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/platform/input.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "engine/time/routine.h"
#include "engine/time/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/level_colors.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"

namespace game {

namespace {

// A missing parent, node or image gives null, so callers can test the result alone.
eng::Image* childImage(eng::Node* parent, std::string_view path) {
    eng::Node* n = parent ? parent->find(path) : nullptr;
    return n ? n->getComponent<eng::Image>() : nullptr;
}

// Where the last layout put a node's centre, in canvas units.
eng::Vec2 canvasCentre(const eng::Node& n) {
    // A node without a UI component of its own falls back to the canvas above it. One that has no
    // placement yet gives the origin.
    const auto* ui = n.getComponent<eng::UiBehaviour>();
    const eng::Canvas* canvas = ui ? ui->canvas() : n.getComponentInParent<eng::Canvas>();
    const eng::UiPlacement* at = canvas ? canvas->placementOf(n) : nullptr;
    return at ? at->toCanvas.apply(at->rect.center()) : eng::Vec2{};
}

}  // namespace

// Type 0 spends, 1 gains with the bonuses applied, 2 sets and 3 fills up. A gain of 8 with bonuses
// of 0.25 adds 10, up to the maximum.
void gameControl::changeAttackEnergy(int type, float num) {
    switch (type) {
        case 0:
            attackEnergyNow -= num;
            break;
        case 1:
            attackEnergyNow += num * (1 + attackEnergyAddRatio + talentBonus(1));
            attackEnergyNow = std::min(attackEnergyNow, attackEnergyMax);
            break;
        case 2:
            attackEnergyNow = num;
            break;
        case 3:
            attackEnergyNow = attackEnergyMax;
            break;
        default:
            break;
    }
    if (eng::Image* bar = childImage(selfBloodBar.get(), "energyBar/progress"))
        bar->fillAmount = std::clamp(attackEnergyNow / attackEnergyMax, 0.0f, 1.0f);
}

// Adds the skill at level 0 or raises an owned one by a level, then updates what the battle
// derives from it. The pack changes at once; with a startPos, the bar is redrawn after the icon's
// flight.
void gameControl::getASkill(int id, const std::optional<eng::Vec2>& startPos, int showLevel) {
    const auto skill = tools->selfSkillConfig.find(id);
    if (skill == tools->selfSkillConfig.end()) {
        eng::log::error("getASkill: no skill ", id, " in the skill table");
        return;
    }
    std::vector<std::array<int, 2>> thrownAway;
    const int type = skill->second.type;
    // A type without a pack goes to a local list, so nothing of it is kept.
    auto& pack = type == 0 ? handSkillPack : type == 1 ? statueSkillPack : type == 2 ? blessSkillPack : thrownAway;
    auto owned = std::find_if(pack.begin(), pack.end(), [id](const auto& e) { return e[0] == id; });
    const bool upgrade = owned != pack.end();
    if (upgrade) (*owned)[1] += 1;
    else pack.push_back({id, 0});
    // Done for an upgrade as well as for a new blessing, since either changes the pack during the
    // battle.
    if (inBattle && type == 2) rebuildBlessings();
    if (!upgrade && inBattle && type == 0) {
        // A hand skill gained in battle gets its lamps and its first charge at once.
        handSkillEnergyNow.push_back(0);
        showChargeLamps(handSkillEnergyNow.size() - 1);
        changeSkillTimes(static_cast<int>(handSkillEnergyNow.size()) - 1, 1000);
    }
    eng::Node* ui = UIParent.get();
    eng::Node* icon = startPos && ui ? tools->setAObject(tools->loadPrefab("blessIcon"), *ui, {0, 0}) : nullptr;
    // No start position, no UI or no icon: there is nothing to fly, so the bar is redrawn right
    // away.
    if (!icon) {
        renewSkillShow();
        return;
    }
    // The gained skill's icon flies from its card to where the bar shows it.
    if (eng::Image* picture = childImage(icon, "icon")) {
        picture->atlas = "image/skill/skill";
        picture->sprite = skill->second.icon;
        picture->raycast = false;
    }
    if (eng::Image* back = childImage(icon, "back")) back->color = levelColor(showLevel);
    eng::RectLayout layout = icon->rect();
    // Anchored to the middle, the icon's position counts from the centre of UIParent. That is why
    // origin is subtracted: a card at 900, 500 with the centre at 640, 360 starts at 260, 140.
    layout.anchorMin = layout.anchorMax = {0.5f, 0.5f};
    icon->setRect(layout);
    const eng::Vec2 origin = canvasCentre(*ui);
    icon->setAnchoredPosition(*startPos - origin);
    eng::Node* target = type == 2 ? blessPackButton.get() : nullptr;
    const auto& slots = type == 0 ? handSkillButtonNode : statueSkillButtonNode;
    if (type == 0 || type == 1) {
        // Searched again because adding to the pack may have moved its storage and made the
        // earlier iterator invalid.
        const auto index = static_cast<std::size_t>(
            std::find_if(pack.begin(), pack.end(), [id](const auto& e) { return e[0] == id; }) - pack.begin());
        if (index < slots.size()) target = slots[index].get();
    }
    // Without a visible slot for the skill the icon flies to the centre. The 0.3 seconds must
    // agree with the wait in flySkillIcon.
    eng::tween::anchorPos(*icon, target ? canvasCentre(*target) - origin : eng::Vec2{0, 0}, 0.3f);
    startRoutine(flySkillIcon(icon->handle()));
}

// Waits out the flight, then redraws the skills and removes the icon. The redraw happens even if
// the icon is already gone.
eng::Routine gameControl::flySkillIcon(eng::Handle<eng::Node> icon) {
    co_await eng::wait(0.3f);
    renewSkillShow();
    if (icon) icon->scene()->destroy(*icon);
}

// Gains are raised by the recovery ratio, costs are taken as they are: with a ratio of 1, a gain
// of 1000 adds 2000, while -1000 takes exactly 1000. The stored energy stays between 0 and 2000,
// and an index outside the list is ignored.
void gameControl::changeSkillTimes(int index, float num) {
    if (index < 0 || static_cast<std::size_t>(index) >= handSkillEnergyNow.size()) return;
    float& energy = handSkillEnergyNow[static_cast<std::size_t>(index)];
    energy += num > 0 ? num * (1 + static_cast<float>(handSkillEnergyRecoverRatio)) : num;
    energy = std::clamp(energy, 0.0f, 2000.0f);
    showChargeFill(static_cast<std::size_t>(index));
    refreshHandButtons();
}

// Takes the blessings in the order of the pool; once it is empty nothing changes.
void gameControl::enemyGetBless() {
    if (enemyBlessPool.empty()) return;
    enemyBless.push_back(enemyBlessPool.front());
    enemyBlessPool.erase(enemyBlessPool.begin());
    renewSkillShow();
}

// Ten pieces fly to the counter of the given type. callBack runs once per piece as it arrives, so
// a caller that adds an amount in it has to give a tenth of the total.
void gameControl::getEffect(int type, noFactorCall callBack) {
    static constexpr const char* kTemplates[] = {"otherGfx/blood", "otherGfx/coin", "otherGfx/cup"};
    static constexpr const char* kTargets[] = {"blood", "coin", "cup"};
    static constexpr const char* kSounds[] = {"addWall", "gold", "drawStartSkill"};
    eng::Node* parent = getEffectParent.get();
    // With no parent or an unknown type nothing flies, and callBack runs at once, a single time.
    if (!parent || type < 0 || type > 2) {
        if (callBack) callBack();
        return;
    }
    const auto t = static_cast<std::size_t>(type);
    eng::Vec2 destination{0, 0};
    // The difference of two canvas centres is a position relative to the parent; without the
    // counter the pieces fly to the parent's centre.
    if (eng::Node* ui = UIParent.get())
        if (eng::Node* target = ui->child(kTargets[t])) destination = canvasCentre(*target) - canvasCentre(*parent);
    const auto* input = scene().service<eng::Input>();
    const eng::Vec2 screen = input ? input->screenSize() : eng::Vec2{1280, 720};
    const int w = static_cast<int>(screen.x), h = static_cast<int>(screen.y);
    eng::Rng& random = scene().random();
    for (int piece = 0; piece < 10; ++piece) {
        eng::Node* n = tools->setAObject(tools->loadPrefab(kTemplates[t]), *parent, {0, 0});
        // A piece that could not be made still reports, which keeps the number of calls at ten.
        if (!n) {
            if (callBack) callBack();
            continue;
        }
        // Pieces start just below the screen and fly up to their counter.
        n->setAnchoredPosition({static_cast<float>(random.range(-w / 2 + 100, w / 2 - 100)),
                                static_cast<float>(random.range(-h / 2 - 300, -h / 2 - 100))});
        eng::tween::anchorPos(*n, destination, 0.8f);
        eng::Handle<eng::Node> handle = n->handle();
        Tools* hub = tools;
        const char* sound = kSounds[t];
        // The sound comes at 0.3 seconds and the removal 0.5 later, together the 0.8 of the
        // flight; change one and the others have to follow.
        setMainCoroutine(0.3f, [this, handle, hub, sound, callBack] {
            hub->playAudio(sound);
            setMainCoroutine(0.5f, [handle, callBack] {
                if (handle) handle->scene()->destroy(*handle);
                if (callBack) callBack();
            });
        });
    }
}



}  // namespace game
