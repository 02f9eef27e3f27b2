/*
 * Keeps the statue's blood and armour during a battle and settles what follows when the blood runs
 * out. initStatue comes first, as it supplies the gc that the battle methods work through. Changes
 * then enter by changeBlood, which applies one rule by type, lets checkFall correct or end the
 * battle, and redraws the bar. A fall leads to a scripted talk, the end of the game or an offer of
 * revival.
 */
#include "game/battle/statue_obj.h"

#include <algorithm>

#include "engine/render/sprite_renderer.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/enemy_obj.h"
#include "game/units/hit_feedback.h"

namespace game {

// gc is not visited here, and initStatue overwrites all six of these values when a battle is set
// up.
void statueObj::fields(eng::FieldVisitor& f) {
    f("armorNow", armorNow);
    f("armorMax", armorMax);
    f("bloodMax", bloodMax);
    f("bloodNow", bloodNow);
    f("bloodBar", bloodBar);
    f("state", state);
}

void statueObj::initStatue(gameControl* battle, int blood, int bloodMaximum) {
    gc = battle;
    bloodMax = bloodMaximum;
    bloodNow = blood;
    // The introductory battle is scripted to be lost quickly.
    if (gc->sc && gc->sc->guideStep == 0) bloodMax = bloodNow = 200;
    state = statueState::idle;
    bloodBar = gc->selfBloodBar;
    // Taken after the introductory override, so that battle has 200 armour as well. The call below
    // needs armorMax and bloodBar already set: it fills the armour and draws the first bar.
    armorMax = bloodMax;
    changeBlood(2, 0, nullptr);
}

// Returns true only when a type 5 payment went through; the other types return false even when
// they take effect.
bool statueObj::changeBlood(int type, int num, enemyObj* damageOri) {
    bool result = false;
    switch (type) {
        case 0:
            takeDamage(num, damageOri);
            break;
        case 1:
            bloodNow = std::min(bloodMax, bloodNow + num);
            break;
        case 2: {
            // The curse's bonus may lift armour above armorMax: with armorMax 200 and a strength
            // of 0.5 it becomes 300.
            armorNow = static_cast<int>((1 + gc->curseStrength(8)) * static_cast<float>(armorMax));
            break;
        }
        case 3:
            bloodMax += num;
            break;
        case 4:
            armorNow = std::min(armorMax, armorNow + num);
            break;
        case 5:
            // Strictly less, so a payment leaves at least 1 blood: with 50 left, 49 can be paid
            // but 50 is refused.
            if (num < bloodNow) {
                bloodNow -= num;
                result = true;
            } else {
                gc->tools->showSmallTips(gc->tools->getLocalString("noBlood"));
            }
            break;
        default:
            return false;
    }
    // Runs before the bar is redrawn, so a fatal hit shows the corrected 0 or 1, not a negative
    // number.
    checkFall();
    if (type == 1) {
        // After healing, the bar waits for the effect's callback; the handle covers a statue
        // destroyed before then.
        eng::Handle<statueObj> self = handleAs<statueObj>();
        gc->getEffect(0, [self] {
            if (self) self->refreshBar();
        });
    } else {
        refreshBar();
    }
    return result;
}

void statueObj::takeDamage(int num, enemyObj* damageOri) {
    if (!gc->inBattle || gc->statueImmuneArmorTime > 0) return;
    // Must precede the decrement below, or the hit that uses the last shield charge would feel
    // unshielded.
    feelHit(gc->statueEnergyArmorTimes >= 1);
    if (gc->statueEnergyArmorTimes >= 1) {
        // The energy shield takes the whole hit.
        gc->statueEnergyArmorTimes -= 1;
        if (eng::Node* shield = gc->energyArmorNode.get()) {
            if (gc->statueEnergyArmorTimes == 0) shield->setActive(false);
            if (eng::Node* text = shield->child("text"))
                if (auto* label = text->getComponent<eng::Label>()) label->setText(std::to_string(gc->statueEnergyArmorTimes));
        }
        return;
    }
    const float armourReduce = armorNow >= 1 ? gc->statueArmorDamageReduceRatio : 0;
    // Both reductions add up before the cast drops the fraction: ratios of 0.25 and 0.25 turn a
    // hit of 50 into 25.
    const int damage = static_cast<int>((1 - gc->statueDamageReduceRatio - armourReduce) * static_cast<float>(num));
    // The amount is a share of the attacker's own bloodMax, not of the damage dealt. A hit taken
    // by the energy shield has already returned, so it yields nothing.
    if (damageOri && damageOri->suckBloodRatio > 0)
        damageOri->changeBlood(1, static_cast<int>(damageOri->suckBloodRatio * static_cast<float>(damageOri->bloodMax)),
                               0, true);
    if (armorNow >= 1) {
        // Damage beyond the armour carries over: 10 armour against 25 leaves -15, which is added
        // to the blood before armour returns to 0.
        armorNow -= damage;
        if (armorNow < 0) {
            // A hit that breaks through the armour fails a guard mission; one that only
            // empties it does not.
            bloodNow += armorNow;
            armorNow = 0;
            if (gc->isGuardMissionOpen()) gc->failGuardMission();
        }
    } else {
        bloodNow -= damage;
    }
}

void statueObj::feelHit(bool shielded) {
    hitFeedback::of(node()).flash();
    if (shielded) {
        gc->tools->playAudio("hitGuard");
        return;
    }
    gc->tools->playAudio("statueHit");
    gc->shakeScreen(kHitShake, kHitShakeSeconds);
}

void statueObj::checkFall() {
    if (bloodNow > 0) return;
    startControl* sc = gc->sc;
    if (sc && sc->guideStep == 1) {  // the tutorial battle cannot be lost
        bloodNow = 1;
        return;
    }
    if (!gc->inBattle) return;
    bloodNow = 0;
    // Cleared before any ending starts, so further hits are ignored and a second checkFall cannot
    // start another ending.
    gc->inBattle = false;
    if (sc && sc->guideStep == 0) {
        introductoryBattleEnding();
    } else if (sc && sc->haveReborn) {
        gc->gameEnd(false, nullptr);
    } else {
        offerRevival();
    }
}

void statueObj::introductoryBattleEnding() {
    // The veteran says it is broken: so it looks.
    if (auto* sprite = node().getComponentInChildren<eng::SpriteRenderer>(true)) sprite->sprite = "statueBroken";
    startControl* sc = gc->sc;
    Tools* tools = gc->tools;
    gameControl* battle = gc;
    // Captured by value in each callback below, because this local is gone by the time a later
    // line is spoken. Only the last line passes close as true.
    auto line = [sc, tools](const char* head, const char* textKey, bool close, startControl::noFactorCall next) {
        sc->showTalkNode(head, tools->getLocalString(head), tools->getLocalString(textKey), close, std::move(next));
    };
    line("pastSoldier", "guidePastSoldierTalk1", false, [line, battle] {
        line("god", "guideGodTalk0", false, [line, battle] {
            line("pastSoldier", "guidePastSoldierTalk2", false, [line, battle] {
                line("god", "guideGodTalk1", false, [line, battle] {
                    line("pastSoldier", "guidePastSoldierTalk3", true, [battle] { battle->darkBackEvent(); });
                });
            });
        });
    });
}

void statueObj::offerRevival() {
    Tools* tools = gc->tools;
    gameControl* battle = gc;
    eng::Node* parent = gc->UIParent.get();
    if (!parent) return;
    // Held until one of the two answers takes it back with -1.
    tools->changePause(1);
    eng::Handle<statueObj> self = handleAs<statueObj>();
    auto watch = [self, battle, tools](eng::Node& dialog) {
        eng::Handle<eng::Node> ask = dialog.handle();
        // Until this callback runs, the pause and the dialog both stay, and nothing is granted.
        battle->sc->ShowExpressRewardAd([self, battle, tools, ask] {
            tools->changePause(-1);
            if (self) {
                self->bloodNow = self->bloodMax;
                self->refreshBar();
            }
            // With this set, checkFall ends the game at the next fall instead of asking again.
            battle->sc->haveReborn = true;
            battle->battleGoesOn();
            battle->getABuff(0, 3, 0);
            battle->storeSave("haveReborn", true);
            if (ask) ask->scene()->destroy(*ask);
        });
    };
    auto decline = [battle, tools](eng::Node& dialog) {
        dialog.scene()->destroy(dialog);
        battle->gameEnd(false, nullptr);
        tools->changePause(-1);
    };
    tools->setAAsk(*parent, "advDead", {"yes", "no"}, {watch, decline});
}

// A maximum of 0 leaves its fill untouched, avoiding a division by zero. The clamp shows 300 of
// 200 armour as a full bar, and the number label is updated even without a bar.
void statueObj::refreshBar() {
    eng::Node* bar = bloodBar.get();
    if (bar) {
        if (eng::Node* armor = bar->child("armor")) {
            armor->setActive(armorNow > 0);
            if (auto* image = armor->getComponent<eng::Image>(); image && armorMax > 0)
                image->fillAmount = std::clamp(static_cast<float>(armorNow) / static_cast<float>(armorMax), 0.0f, 1.0f);
        }
        if (eng::Node* progress = bar->child("progress"))
            if (auto* image = progress->getComponent<eng::Image>(); image && bloodMax > 0)
                image->fillAmount = std::clamp(static_cast<float>(bloodNow) / static_cast<float>(bloodMax), 0.0f, 1.0f);
    }
    if (eng::Label* label = gc->bloodNumText.get())
        label->setText(std::to_string(bloodNow) + "/" + std::to_string(bloodMax));
}

}  // namespace game
