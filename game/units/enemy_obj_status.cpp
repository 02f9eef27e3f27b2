// The statuses the player's powers and the enemies' own skills put on a unit: burning, armour
// break, cold, shock, disarm and stun. Each changes one of the unit's numbers, shows a visual
// on the figure and ends by itself; burning and disarm are counters of the frame loop, the
// others are taken back by a routine on the unit.
#include <array>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/rig.h"
#include "engine/scene/scene.h"
#include "engine/time/routine.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

constexpr float kBurnTick = 0.5f;

// Colours the figure takes on top of its visuals: frozen or chilled units look icy, burning
// ones glow warm. White is the figure's own colour.
constexpr eng::Color kPlainTint{1, 1, 1, 1};
constexpr eng::Color kColdTint{0.55f, 0.8f, 1, 1};
constexpr eng::Color kBurnTint{1, 0.68f, 0.45f, 1};

bool sameColour(eng::Color a, eng::Color b) {
    constexpr float kClose = 0.002f;
    return std::fabs(a.r - b.r) < kClose && std::fabs(a.g - b.g) < kClose && std::fabs(a.b - b.b) < kClose;
}

void show(eng::Node* n, bool visible) {
    if (n && n->activeSelf() != visible) n->setActive(visible);
}

}  // namespace

void enemyObj::getBuff(int type, float num, float time, bool useTimeRatio) {
    if (type < 0 || type > 5) return;
    const float t = useTimeRatio && gc ? time * (1 + gc->containEffectTimeRatio) : time;
    if (armorIgnoreDebuff && armorNow > 0) {
        eng::log::debug("免疫负面效果");
        return;
    }
    switch (type) {
        case 0:
            burningTime += t;
            burningDamage = static_cast<int>(num);  // the latest burn sets the tick
            show(statusVisual(burningEffect, "fire/Fire_09"), true);
            break;
        case 1:
            breakArmorRatio += num;
            statusVisual(breakArmorEffect, "otherGfx/armorBreak");
            startRoutine(takeBackAfter(t, [this, num] { breakArmorRatio -= num; }));
            break;
        case 2:
            coldRatio += num;
            statusVisual(coldEffect, "iceWater/IceWater_01");
            startRoutine(takeBackAfter(t, [this, num] { coldRatio -= num; }));
            break;
        case 3: {
            const int charge = static_cast<int>(num);
            shockDamage += charge;
            statusVisual(shockEffect, "electric/Electric_10");
            startRoutine(takeBackAfter(t, [this, charge] { shockDamage -= charge; }));
            break;
        }
        case 4:
            disarmTime += t;
            show(statusVisual(disarmEffect, "otherGfx/disarm"), true);
            break;
        case 5:
            // A stun would pull a fallen unit back to its feet (a dead one would die twice, a
            // rider lying down would stand up at 0 health), so only standing units are stunned.
            // It lasts as long as asked: the effect bonus lengthens statuses, not stuns.
            if (!isDown()) setStunTime(time);
            break;
        default:
            break;
    }
}

// Step 5 of the frame: burning ticks, the visuals that follow their numbers, and disarm.
void enemyObj::advanceStatus(float dt) {
    if (isDown()) {
        // A fallen body neither burns nor freezes: the weather's fire and ice stay on the living.
        for (auto* visual : {&burningEffect, &breakArmorEffect, &coldEffect, &shockEffect, &disarmEffect})
            show(visual->get(), false);
        return;
    }
    if (burningTime > 0) {
        // The tick timer is kept between burns, so a later burn's first tick can come early.
        burningCount += dt;
        if (burningCount >= kBurnTick) {
            burningCount = 0;
            const float ratio = 1 + gc->elementDamageRatio[0] + gc->allDamageRatio;
            changeBlood(0, static_cast<int>(ratio * static_cast<float>(burningDamage)), -1, true);
        }
        burningTime -= dt;
        if (burningTime <= 0) {
            burningTime = 0;
            show(burningEffect.get(), false);
        }
    }
    show(breakArmorEffect.get(), breakArmorRatio > 0);
    if (gc->weatherNow[2])
        show(statusVisual(burningEffect, "fire/Fire_09"), true);
    else
        show(burningEffect.get(), burningTime > 0);
    show(coldEffect.get(), coldRatio > 0 || standState);
    show(shockEffect.get(), shockDamage > 0);
    if (disarmTime > 0) {
        disarmTime -= dt;
        if (disarmTime <= 0) {
            disarmTime = 0;
            show(disarmEffect.get(), false);
        }
    }
    keepStatusTint();
}

// The visual of a status, made once from its template and kept in `slot`. It hangs inside the
// figure's sorting group, so it draws over the figure and under units standing in front.
eng::Node* enemyObj::statusVisual(eng::Handle<eng::Node>& slot, const char* gfx) {
    if (slot || !tools) return slot.get();
    eng::Node* figure = &node();
    if (auto* group = node().getComponentInChildren<eng::SortingGroup>(true)) figure = &group->node();
    if (eng::Node* visual = tools->setAObject(tools->loadPrefab(gfx), *figure, node().position().xy()))
        slot = visual->handle();
    return slot.get();
}

// Waits `seconds` and takes the amount back; a unit hidden meanwhile (a super death flag put
// away by its timer) keeps the amount, as its revert ends with the hiding.
eng::Routine enemyObj::takeBackAfter(float seconds, std::function<void()> takeBack) {
    const double end = scene().clock().time() + seconds;
    bool hidden = false;
    co_await eng::waitUntil([this, end, &hidden] {
        hidden = !node().activeInHierarchy();
        return hidden || scene().clock().time() >= end;
    });
    if (!hidden) takeBack();
}

// The figure's colour follows its statuses, unless something else holds it (an aim marker
// tints it red while it is inside): only colours this code gives are replaced.
void enemyObj::keepStatusTint() {
    eng::Rig* rig = _prefabs.get();
    if (!rig || isDown()) return;
    const eng::Color now = rig->tint();
    static constexpr std::array kOwned{kPlainTint, kColdTint, kBurnTint};
    bool owned = false;
    for (const eng::Color& c : kOwned) owned = owned || sameColour(now, c);
    if (!owned) return;
    eng::Color wanted = coldRatio > 0 || standState ? kColdTint : burningTime > 0 ? kBurnTint : kPlainTint;
    wanted.a = now.a;
    if (!sameColour(now, wanted)) rig->setTint(wanted);
}

}  // namespace game
