// Damage and area effects: the one formula every hit of the player's side goes through, the
// one factory of the zones it opens, the strikes of the frame loop that use them, and the
// screen shake that big blows give.
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/camera_shake.h"
#include "engine/scene/scene.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/powers/bullet_control.h"
#include "game/powers/circle_control.h"
#include "game/powers/contact_kind.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

// Zone templates by area type 1, 2, 3.
constexpr const char* kZoneTemplates[] = {"circleEffect", "rectangleEffect", "sectorEffect"};

// These kinds must match what zones and projectiles report on a touch. The filters in areaEffect
// and angelLightBall drop other kinds without a word, so a wrong value here shows up as hits that
// do nothing.
constexpr int kEnemyTouchedBySelf = 0;
constexpr int kStatueTouchedBySelf = 3;

// The spread of a hit: a whole percent from -10 to +9.
constexpr int kSpreadLow = -10, kSpreadHighExcluded = 10;

// The endless mode goes on past the last planned wave: health keeps growing beyond it.
constexpr int kLastPlannedWave = 20;

}  // namespace

// Damage that is not of the player's side passes through unchanged. Otherwise the bonuses of one
// type add up, while type, element, overall ratio and spread multiply. Base 200 with a type bonus
// of 0.5, an element ratio of 0.25, no overall ratio and a roll of -10 gives 1.5 * 250 * 0.9 =
// 337.5, cut to 337.
int gameControl::countDamage(int baseDamage, int damageType, int damageElement, bool self) {
    if (!self) return baseDamage;
    float typeBonus = 0;
    switch (damageType) {
        case 0:
            // A challenge wave takes the common attack away; what still counts as attack halves.
            if (!canCommonAttack) baseDamage /= 2;
            typeBonus = attackDamageAddRatio + attackDamageAddHandRatio + talentBonus(0);
            break;
        case 1:
            typeBonus = enchantAttackAddRatio + talentBonus(2);
            break;
        case 2:
            typeBonus = handDamageAddRatio;
            break;
        // The -1 that rainStrike and windStrike pass lands here: no type bonus, though element,
        // overall ratio and spread still apply.
        default:
            break;
    }
    // Checked before indexing, so a negative or too large element gives a factor of 1 instead of
    // reading outside the table.
    const bool elemental = damageElement >= 0 && damageElement < static_cast<int>(elementDamageRatio.size());
    const float element = elemental ? 1 + elementDamageRatio[static_cast<std::size_t>(damageElement)] : 1.0f;
    const float spread = 1 + static_cast<float>(scene().random().range(kSpreadLow, kSpreadHighExcluded)) / 100;
    const float damage = (typeBonus + 1) * (element * static_cast<float>(baseDamage)) * (allDamageRatio + 1) * spread;
    return static_cast<int>(damage);
}

// Creates the zone from its template and hands circleControl a filter wrapped around areaCall, so
// callers see just the units that passed it. A target of 0 means the statue, any other value the
// enemies. A skillId of -1 marks a zone that belongs to no skill and therefore gets no skill
// visual.
void gameControl::areaEffect(int skillId, int target, eng::Vec2 pos, int areaType, float angle, float areaFactor,
                             float time, float tick, call areaCall) {
    // The type less one indexes the template table below, so anything but 1 to 3 has to stop here.
    if (areaType < 1 || areaType > 3) {
        eng::log::error("areaEffect: area type ", areaType, " is none of 1 circle, 2 rectangle, 3 sector");
        return;
    }
    eng::Node* bullets = bulletParent();
    eng::Node* zone = bullets && tools
                          ? tools->setAObject(tools->loadPrefab(kZoneTemplates[areaType - 1]), *bullets, pos)
                          : nullptr;
    auto* circle = zone ? zone->getComponent<circleControl>() : nullptr;
    // A missing bullet parent or template ends here too. A node that was created without the
    // component is destroyed again, or it would stay in the scene with nothing to end it.
    if (!circle) {
        eng::log::error("areaEffect: the zone template of area type ", areaType, " has no circleControl");
        if (zone) scene().destroy(*zone);
        return;
    }
    const int wanted = target == 0 ? kStatueTouchedBySelf : kEnemyTouchedBySelf;
    auto accept = [wanted, areaCall = std::move(areaCall)](eng::Node& unit, int kind) {
        if (kind != wanted) return;
        // What the player cannot see, the player cannot hit.
        if (auto* enemy = unit.getComponent<enemyObj>(); enemy && kind == kEnemyTouchedBySelf && !enemy->onScreen())
            return;
        if (areaCall) areaCall(unit);
    };
    circle->initCircle(kSelfBulletTag, areaType, angle, areaFactor, time, tick, std::move(accept), nullptr);

    // A lasting zone of a skill whose visual is not shown per hit shows it for the zone's time.
    if (skillId == -1 || time <= 0) return;
    const auto skill = tools->selfSkillConfig.find(skillId);
    if (skill == tools->selfSkillConfig.end() || skill->second.effectGfxLifeTime != 0 || skill->second.effectGfx.empty())
        return;
    const selfSkillMeta& m = skill->second;
    const eng::Vec2 offset{m.effectGfxOffset.size() > 0 ? m.effectGfxOffset[0] : 0.0f,
                           m.effectGfxOffset.size() > 1 ? m.effectGfxOffset[1] : 0.0f};
    // The visual is a node of its own beside the zone, so it needs its own removal after the same
    // time.
    eng::Node* visual = tools->setAObject(tools->loadPrefab(m.effectGfx), *bullets, pos + offset);
    if (!visual) return;
    // The template's own scale is kept as a factor: 0.5 in the template and an areaFactor of 3
    // give 1.5.
    const float size = visual->localScale().x * areaFactor;
    visual->setLocalScale({size, size, 0});
    // A handle, not the pointer, because the visual may already be gone when the time is up.
    eng::Handle<eng::Node> handle = visual->handle();
    setMainCoroutine(time, [handle] {
        if (handle) handle->scene()->destroy(*handle);
    });
}

// The shake component is added on the first call and reused by later ones.
void gameControl::shakeScreen(float amplitude, float seconds) {
    eng::CameraShake* shake = node().getComponent<eng::CameraShake>();
    if (!shake) shake = &node().addComponent<eng::CameraShake>();
    shake->shake(amplitude, seconds);
}

// Health of enemy 0 at the current wave, before any damage bonus. rainStrike and windStrike use it
// as their base damage, so their strength grows with the waves. Without a row for enemy 0 it is 0;
// without a row for the wave the ratio is 1.
float gameControl::waveHealthBase() const {
    const auto soldier = tools->enemyConfig.find(0);
    if (soldier == tools->enemyConfig.end()) return 0;
    const bool beyondPlan = gameMode == 1 && waveNum > kLastPlannedWave;
    const auto wave = tools->waveConfig.find(beyondPlan ? kLastPlannedWave : waveNum);
    float ratio = (wave == tools->waveConfig.end() ? 0.0f : wave->second.bloodRatio) + 1;
    // Added on top of the ratio of wave 20: wave 21 gives 1 * 0.1 = 0.1 more, wave 30 about 19.95
    // * 0.1 = 2 more.
    if (beyondPlan) ratio += std::pow(static_cast<float>(waveNum - kLastPlannedWave), 1.3f) * 0.1f;
    return static_cast<float>(soldier->second.bloodBase) * ratio;
}

// One random enemy is struck. The list is re-sorted first because the count and the pick both read
// it, and an empty field ends the strike before any sound.
void gameControl::rainStrike() {
    enemyReSort();
    if (listedEnemyCount() == 0) return;
    tools->playAudio("electricHit");
    const auto pick = static_cast<std::size_t>(scene().random().range(0, static_cast<int>(listedEnemyCount())));
    enemyObj* e = listedEnemy(pick);
    if (!e) return;
    placeEffect("electric/Electric_16", e->node().position().xy(), 1, 0.5f);
    constexpr int kLightning = 1;
    e->changeBlood(0, countDamage(static_cast<int>(waveHealthBase()), -1, kLightning, true), kLightning, true);
}

// Strikes the enemies within a circle around the statue, or around the origin when there is no
// statue.
void gameControl::windStrike() {
    enemyReSort();
    const eng::Vec2 at = statueNow ? statueNow->node().position().xy() : eng::Vec2{};
    constexpr int kFire = 0;
    // Cut to a whole number twice: a health base of 212.6 becomes 212, then 42.
    const int base = static_cast<int>(waveHealthBase()) / 5;
    // The zone keeps this callback, so it holds a handle and checks it rather than relying on the
    // battle still being there. countDamage runs per unit, which gives every enemy hit its own
    // spread.
    eng::Handle<gameControl> self = handleAs<gameControl>();
    areaEffect(-1, 1, at, 1, 0, 100, 0, 0, [self, base](eng::Node& unit) {
        auto* e = unit.getComponent<enemyObj>();
        if (self && e) e->changeBlood(0, self->countDamage(base, -1, kFire, true), kFire, true);
    });
}

// Sends a projectile from the statue toward aim; an enemy it touches dies outright, without going
// through countDamage.
void gameControl::angelLightBall(eng::Node& aim) {
    eng::Node* bullets = bulletParent();
    const eng::Vec2 from = statueNow ? statueNow->node().position().xy() : eng::Vec2{};
    eng::Node* ball = bullets ? tools->setAObject(tools->loadPrefab("iceWater/IceWater_13"), *bullets, from) : nullptr;
    auto* bullet = ball ? ball->getComponent<bulletControl>() : nullptr;
    if (!bullet) {
        eng::log::error("angelLightBall: \"iceWater/IceWater_13\" is no projectile");
        if (ball) scene().destroy(*ball);
        return;
    }
    // The aim may be the statue itself when the field is empty, so touches of other kinds are
    // ignored.
    auto killTouched = [](eng::Node& unit, int kind, bool /*touch*/) {
        if (kind != kEnemyTouchedBySelf) return;
        if (auto* e = unit.getComponent<enemyObj>()) e->goDie(false, false);
    };
    bullet->initBullet(this, kSelfBulletTag, 1, aim.position().xy(), 10, 4, 0, killTouched, &aim);
}

}  // namespace game
