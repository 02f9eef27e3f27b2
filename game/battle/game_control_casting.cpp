// Player skill casting: the chance roll, the shots and their targets, projectiles and the
// visual of each application; and the common attack with the touches that aim it.
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "engine/core/log.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/time/routine.h"
#include "engine/time/tween.h"
#include "engine/ui/event_system.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/powers/bullet_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

using skillEntry = gameControl::skillEntry;

// A shot fired by a cast: where it goes and whom it is meant for.
struct shotAim {
    // Stays (0, 0) until an aim is chosen. The unit beside it stays empty for aims at bare ground,
    // and also when the nearest enemy's position is used only as a point.
    eng::Vec2 point{};
    eng::Handle<eng::Node> unit;
};

// Projectile contact: (touched unit, contact kind, whether it was a touch or a pulse).
using bulletTouch = std::function<void(eng::Node&, int, bool)>;

// Starts the projectile template's flight; a template without one stands where it was made.
void initBullet(eng::Node& bullet, gameControl& gc, const std::string& tag, int type, eng::Vec2 targetPos,
                float speed, float lifeTime, float tick, bulletTouch touchCall, eng::Handle<eng::Node> target) {
    // The handle is turned into a plain pointer at this moment, so an aim at bare ground passes
    // null as the target.
    if (auto* flight = bullet.getComponent<bulletControl>())
        flight->initBullet(&gc, tag, type, targetPos, speed, lifeTime, tick, std::move(touchCall), target.get());
}

// Table offsets may be short: a missing component counts as 0 and extra ones are ignored, so {1.5}
// gives (1.5, 0) and an empty list no shift.
eng::Vec2 offsetOf(const std::vector<float>& v) {
    return {v.size() > 0 ? v[0] : 0, v.size() > 1 ? v[1] : 0};
}

// Degrees counter-clockwise from the x axis, between -180 and 180: from (0, 0) to (0, 2) gives 90.
// Equal points give 0 rather than an error.
float degreesFrom(eng::Vec2 from, eng::Vec2 to) {
    return std::atan2(to.y - from.y, to.x - from.x) * 180 / std::numbers::pi_v<float>;
}

// A missing store or an unset value both read as off.
bool showRockerSetting(const eng::Scene& scene) {
    const auto* store = scene.service<eng::Store>();
    return store && store->tryLoad<bool>("showRocker").value_or(false);
}

// A random point of the battlefield, the same draw wherever a skill asks for one.
eng::Vec2 randomFieldPoint(eng::Rng& random) {
    // Drawn in hundredths, so a draw of 250 means 2.5; x spans about -8 to 8 and y about -2 to 5.
    // Each call takes two draws, x first, and changing that order changes the points a given
    // generator state yields.
    const float x = static_cast<float>(random.range(-800, 800)) / 100;
    const float y = static_cast<float>(random.range(-200, 500)) / 100;
    return {x, y};
}

// One cast in flight: what the delayed shots of a cast share.
struct castState {
    // entry[0] is the skill id and entry[1] its level. Everything here is held by value, because
    // delayed shots and projectile contacts use it after castSkill has returned.
    skillEntry entry;
    eng::Vec2 caster, target;
    float ratio = 1;
};

// Fires the shots of one cast and applies the skill where they land.
class caster {
public:
    // Keeps references to the controller and the table row, so an instance is meant for immediate
    // use. Code that runs later makes a new one from a copied castState and a fresh skillMeta
    // lookup.
    caster(gameControl& gc, const selfSkillMeta& skill, castState cast)
        : gc_(gc), skill_(skill), cast_(cast) {}

    // Fires one shot. The enemy list is sorted before aiming because the aim picks enemies by
    // their place in it. When no aim is found, the shot ends here without sound, visual or effect.
    void skillOnce(int shotIndex) {
        gc_.enemyReSort();
        const std::optional<shotAim> aim = aimOf(shotIndex);
        if (!aim) return;
        const eng::Vec2 statue = statuePoint();
        // Points from the aim back towards the statue, not along the flight; visuals that turn use
        // it and the effect rows receive it.
        const float angle = degreesFrom(aim->point, statue);
        // Type 0 has no projectile: the effect applies at once, with the statue's node passed as
        // the touched one. Other types apply their effect from the projectile's contact callback.
        if (skill_.bulletType == 0) {
            const eng::Vec2 at = skill_.effectOnCaster ? cast_.caster : aim->point;
            effect(gc_.statueNow ? gc_.statueNow->node().handle() : eng::Handle<eng::Node>(), at,
                   angle, aim->unit);
        } else {
            launch(*aim, angle);
        }
    }

private:
    eng::Vec2 statuePoint() const {
        return gc_.statueNow ? gc_.statueNow->node().position().xy() : eng::Vec2{};
    }

    std::size_t listed() const { return gc_.enemyDistanceSort.size(); }
    std::optional<shotAim> enemyAim(std::size_t i) const {
        // A listed enemy may no longer resolve to an object; such a shot is dropped, not
        // redirected to another enemy.
        enemyObj* e = gc_.listedEnemy(i);
        if (!e) return std::nullopt;
        return shotAim{e->node().position().xy(), e->node().handle()};
    }

    // Turns the skill's target kind into a point and, for some kinds, a unit. A shotIndex of -1
    // means no particular place in the list; kinds 1 and 2 are the ones that use the index.
    std::optional<shotAim> aimOf(int shotIndex) const {
        const std::size_t count = listed();
        // The sign is tested before the cast, since -1 as std::size_t would be a huge number. The
        // converted index below is used only when this is true.
        const bool indexed = shotIndex >= 0 && static_cast<std::size_t>(shotIndex) < count;
        const auto i = static_cast<std::size_t>(shotIndex);
        switch (skill_.target) {
            case 0:
                return shotAim{cast_.target, {}};
            // Counts from the near end. With 3 enemies, shots 0, 1 and 2 take entries 0, 1 and 2;
            // shot 3 or an index of -1 takes entry 0.
            case 1:
                if (count == 0) return std::nullopt;
                return enemyAim(indexed ? i : 0);
            // Counts from the far end. With 3 enemies, shots 0, 1 and 2 take entries 2, 1 and 0;
            // shot 3 or an index of -1 falls back to entry 2.
            case 2:
                if (count == 0) return std::nullopt;
                return enemyAim(indexed ? count - 1 - i : count - 1);
            case 3:
                return shotAim{randomFieldPoint(gc_.scene().random()), {}};
            case 4:
                return shotAim{statuePoint(), gc_.statueNow ? gc_.statueNow->node().handle()
                                                            : eng::Handle<eng::Node>()};
            case 5:
                // The empty list has to be ruled out first, as there would be no valid index to
                // draw.
                if (count == 0) return std::nullopt;
                return enemyAim(static_cast<std::size_t>(
                    gc_.scene().random().range(0, static_cast<int>(count))));
            case 6:
                if (count == 0) return std::nullopt;
                return enemyAim(weakest());
            case 7:
                return shotAim{cast_.caster, {}};
            case 8:
                return shotAim{cast_.caster + eng::Vec2{0, 1}, {}};
            // One unit beyond the target on the line from the statue: with the statue at (0, 0)
            // and the target at (3, 4), the step is (0.6, 0.8) and the aim (3.6, 4.8). If both
            // points coincide there is no direction, so the step is zero instead of a division by
            // zero.
            case 9: {
                const eng::Vec2 away = cast_.target - statuePoint();
                const float length = away.length();
                const eng::Vec2 step = length > 0 ? away / length : eng::Vec2{};
                return shotAim{cast_.target + step, {}};
            }
            case 10:
                return shotAim{nearestToCaster(), {}};
            default:
                return shotAim{{0, 0}, {}};
        }
    }

    // Lowest health first; on a tie the one nearer the statue, earlier in the order.
    std::size_t weakest() const {
        // Entry 0 is also the answer when no listed enemy resolves; enemyAim then checks it again
        // and drops the shot.
        std::size_t best = 0;
        int lowest = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < listed(); ++i)
            if (enemyObj* e = gc_.listedEnemy(i); e && e->bloodNow < lowest) {
                lowest = e->bloodNow;
                best = i;
            }
        return best;
    }

    eng::Vec2 nearestToCaster() const {
        // Without an enemy in reach the aim is one unit above the caster, the same point as target
        // kind 8, so this kind still fires on an empty field.
        eng::Vec2 chosen = cast_.caster + eng::Vec2{0, 1};
        // Doubles as the search limit: an enemy 1000 or more units away is not considered.
        float nearest = 1000;
        for (std::size_t i = 0; i < listed(); ++i) {
            enemyObj* e = gc_.listedEnemy(i);
            if (!e) continue;
            const eng::Vec2 at = e->node().position().xy();
            const float d = (at - cast_.caster).length();
            if (d < nearest) {
                nearest = d;
                chosen = at;
            }
        }
        return chosen;
    }

    // Creates the projectile at the caster's point plus the table offset and hands it a contact
    // callback. That callback can run long after this object is gone, so it captures copies and
    // handles, not this.
    void launch(const shotAim& aim, float angle) {
        eng::Node* bullets = gc_.bulletParent();
        eng::Node* bullet =
            bullets ? gc_.tools->setAObject(gc_.tools->loadPrefab(skill_.bulletGfx), *bullets,
                                            cast_.caster + offsetOf(skill_.bulletOffsetPos))
                    : nullptr;
        if (!bullet) return;
        // Shared, because std::function copies its captures: copies of the callback must see the
        // same flag for the single-hit rule to hold.
        auto touched = std::make_shared<bool>(false);
        eng::Handle<gameControl> self = gc_.handleAs<gameControl>();
        eng::Handle<eng::Node> flying = bullet->handle();
        // The id is captured in place of the table row, which is looked up again on each contact.
        const int id = skill_.id;
        const castState cast = cast_;
        const bool collideOne = skill_.bulletCollideOne,
                   collideDestroy = skill_.bulletCollideDestory;
        eng::Handle<eng::Node> unit = aim.unit;
        bulletTouch onTouch = [self, flying, touched, id, cast, angle, unit, collideOne,
                               collideDestroy](eng::Node& x, int kind, bool touch) {
            if (!self) return;
            const selfSkillMeta* skill = self->skillMeta(id);
            if (!skill) return;
            // A touch counts only for contact kind 0 and only while no earlier touch has closed
            // the projectile. Pulses skip both tests, so they can apply the effect repeatedly.
            if (touch && (kind != 0 || *touched)) return;
            // Applies at the touched unit's present position, not at the point aimed for; the
            // aimed unit is passed along separately.
            caster(*self, *skill, cast).effect(x.handle(), x.position().xy(), angle, unit);
            if (!touch) return;
            if (collideOne) *touched = true;
            // Comes after the effect, and checks the handle because the projectile may already be
            // gone by then. Without this setting the projectile stays after a hit.
            if (collideDestroy && flying) flying->scene()->destroy(*flying);
        };
        initBullet(*bullet, gc_, "selfBullet", skill_.bulletType, aim.point, skill_.bulletMoveSpeed,
                   skill_.bulletLifeTime, skill_.bulletTick, std::move(onTouch), aim.unit);
        if (!skill_.bulletSfx.empty()) gc_.tools->playAudio(skill_.bulletSfx, false, 1);
    }

public:
    // Applies the skill at a point: its sound, its visual and its effect rows.
    void effect(eng::Handle<eng::Node> touched, eng::Vec2 at, float angle,
                eng::Handle<eng::Node> unit) {
        if (!skill_.effectSfx.empty()) gc_.tools->playAudio(skill_.effectSfx, false, 1);
        // Sorted again since a projectile can land well after skillOnce sorted the list, when
        // enemies have moved or died.
        gc_.enemyReSort();
        // A lifetime of 0 means no visual at all; the effect rows below start regardless.
        if (skill_.effectGfxLifeTime > 0) {
            if (skill_.effectGfxType != 0)
                flashIcon();
            else
                showVisual(at, angle);
        }
        gc_.startEffectRows({cast_.entry, at, touched, angle, unit, cast_.ratio});
    }

private:
    void flashIcon() {
        // Shown 7.5 units above the statue, wherever the skill itself was applied.
        eng::Node* bullets = gc_.bulletParent();
        eng::Node* n = bullets ? gc_.tools->setAObject(gc_.tools->loadPrefab("otherGfx/iconEffect"),
                                                       *bullets, statuePoint() + eng::Vec2{0, 7.5f})
                               : nullptr;
        if (!n) return;
        if (auto* sprite = n->getComponentInChildren<eng::SpriteRenderer>(true)) {
            sprite->setSprite("image/skill/skill", skill_.icon);
            eng::tween::fade(*sprite, 0, 0.5f);
        }
        // Grows during the same half second in which the sprite fades, and the node is removed
        // when both end. Changing one duration means changing all three.
        eng::tween::scale(*n, {20, 20, 0}, 0.5f);
        removeLater(*n, 0.5f);
    }

    void showVisual(eng::Vec2 at, float angle) {
        if (skill_.effectGfx.empty()) return;
        eng::Node* bullets = gc_.bulletParent();
        eng::Node* n = bullets
                           ? gc_.tools->setAObject(gc_.tools->loadPrefab(skill_.effectGfx),
                                                   *bullets, at + offsetOf(skill_.effectGfxOffset))
                           : nullptr;
        if (!n) return;
        // Type 0 keeps the template's scale and rotation. The others multiply its x scale by the
        // skill's area, so area 1.5 on scale 2 gives 3. Type 1 is not rotated; type 2 stretches
        // along x alone with a y scale of 1; the rest scale both axes and rotate.
        if (skill_.areaType != 0) {
            const float s = gc_.skillAreaSize(skill_.id) * n->localScale().x;
            if (skill_.areaType == 1) {
                n->setLocalScale({s, s, 0});
            } else {
                n->setLocalScale({s, skill_.areaType == 2 ? 1.0f : s, 0});
                n->setLocalRotation(angle);
            }
        }
        removeLater(*n, skill_.effectGfxLifeTime);
    }

    void removeLater(eng::Node& n, float seconds) {
        // A handle, because the node may be destroyed before the time is up.
        eng::Handle<eng::Node> handle = n.handle();
        gc_.setMainCoroutine(seconds, [handle] {
            if (handle) handle->scene()->destroy(*handle);
        });
    }

    gameControl& gc_;
    const selfSkillMeta& skill_;
    castState cast_;
};

// The cast is taken by value: a coroutine outlives the call that started it, and a reference to
// castSkill's local would dangle after the wait. The table row is fetched after the wait for the
// same reason.
eng::Routine delayedShot(gameControl& gc, castState cast, float delay, int shotIndex) {
    co_await eng::wait(delay);
    if (const selfSkillMeta* skill = gc.skillMeta(cast.entry[0]))
        caster(gc, *skill, cast).skillOnce(shotIndex);
}

}  // namespace

// Finds a skill's table row, or logs an error and returns null, so callers must check. The tools
// test comes first in the condition below, which keeps the placeholder iterator from being
// compared.
const selfSkillMeta* gameControl::skillMeta(int id) const {
    const auto it =
        tools ? tools->selfSkillConfig.find(id) : std::map<int, selfSkillMeta>::const_iterator{};
    if (!tools || it == tools->selfSkillConfig.end()) {
        eng::log::error("no skill ", id, " in the skill table");
        return nullptr;
    }
    return &it->second;
}

float gameControl::skillAreaSize(int skillId) const {
    const selfSkillMeta* skill = skillMeta(skillId);
    if (!skill) return 0;
    // The ids that also receive the attack-size bonus; 0 is the id useCommonAttack casts.
    const bool attack = skillId == 0 || skillId == 1012 || skillId == 1013 || skillId == 1014;
    // Bonuses add up before multiplying. With a factor of 2, an area ratio of 0.25, an attack
    // bonus of 0.25 and no talent, an attack gets 3 and another skill 2.5.
    return skill->areaFactor * (1 + areaRatio + (attack ? attackAreaAddRatio : 0) + talentBonus(9));
}

void gameControl::castSkill(const skillEntry& skill, eng::Vec2 casterPos, eng::Vec2 targetPos,
                            float damageRatio) {
    const selfSkillMeta* found = skillMeta(skill[0]);
    if (!found) return;  // a data error: the cast is dropped
    const selfSkillMeta& meta = *found;
    const int roll = scene().random().range(0, 100);
    // Strictly greater, so a ratio of 0 fails even on a roll of 0. A ratio of 40 with a bonus of
    // 0.5 gives 60: a roll of 59 casts, 60 does not.
    if (!((1 + activeRatioAddRatio) * static_cast<float>(meta.activeRatio) >
          static_cast<float>(roll)))
        return;

    const castState cast{skill, casterPos, targetPos, damageRatio};
    // With upgradeAttr 2 the level adds shots: level 2 starts from 3.
    const float base = meta.upgradeAttr == 2 ? static_cast<float>(skill[1] + 1) : 1.0f;
    const float shots = base + static_cast<float>(shotNumAdd) + talentBonus(8);
    if (meta.shotNumType == 1 || meta.shotNumType == 2) {
        const float spacing = meta.shotNumType == 1 ? 0.3f : 0.2f;
        // The count may be fractional and is in effect rounded up: 2.5 fires for i = 0, 1 and 2.
        // Zero or less fires nothing.
        for (int i = 0; static_cast<float>(i) < shots; ++i)
            startRoutine(delayedShot(*this, cast, static_cast<float>(i) * spacing,
                                     meta.shotNumType == 1 ? -1 : i));
    } else {
        // Other types fire once and at once, whatever the shot bonuses.
        caster(*this, meta, cast).skillOnce(-1);
    }
}

void gameControl::useCommonAttack(eng::Vec2 touchPos) {
    if (attackEnergyNow < attackCostNow) return;
    // Happens before castSkill rolls its chance, so a failed roll does not undo it.
    changeAttackEnergy(0, attackCostNow);
    castSkill({0, 0}, touchPos, touchPos, 1);
    if (!canStatueSkill || statueSkillPauseCD) return;
    // A copy: a statue skill's rows may change the pack while it is walked.
    const auto pack = statueSkillPack;
    for (const auto& entry : pack) {
        const selfSkillMeta* skill = skillMeta(entry[0]);
        if (!skill || skill->activeType != 1) continue;
        // Left empty for caster kinds without a case here, which skips the cast instead of firing
        // from the origin.
        std::optional<eng::Vec2> from;
        switch (skill->caster) {
            case 0:
                from = touchPos;
                break;
            case 1:
                from = statueNow ? statueNow->node().position().xy() : eng::Vec2{};
                break;
            case 3:
                from = randomFieldPoint(scene().random());
                break;
            case 4:
                // From x = -12 at the touch's height; the next case is its vertical counterpart,
                // from y = -8 straight below the touch.
                from = eng::Vec2{-12, touchPos.y};
                break;
            case 5:
                from = eng::Vec2{touchPos.x, -8};
                break;
            default:
                break;
        }
        if (from) castSkill(entry, *from, touchPos, 1);
    }
}

// Routes a touch: to the NPCs outside battle, to the common attack when no hand skill is armed
// (useNow is -1), and otherwise to the armed skill.
void gameControl::touchEvent(eng::Vec2 touchPos) {
    if (!inBattle) {
        touchNpc(touchPos);
        return;
    }
    if (useNow == -1) {
        useCommonAttack(touchPos);
        return;
    }
    const auto slot = static_cast<std::size_t>(useNow);
    // The pack may have become shorter since the skill was armed.
    if (slot >= handSkillPack.size()) {
        useNow = -1;
        return;
    }
    // Copied, since the cast's effect rows may change the pack, as with the statue skills above.
    const skillEntry entry = handSkillPack[slot];
    const selfSkillMeta* skill = skillMeta(entry[0]);
    eng::Vec2 from = touchPos;
    if (skill) {
        switch (skill->caster) {
            case 0:
                from = touchPos;
                break;
            case 1:
                from = statueNow ? statueNow->node().position().xy() : eng::Vec2{};
                break;
            case 2:
                from = buttonWorldPoint(useNow);
                break;
            default:
                // Unlike in useCommonAttack, a caster kind without its own case still casts, from
                // a random point.
                from = randomFieldPoint(scene().random());
                break;
        }
    }
    castSkill(entry, from, touchPos, 1);
    // Takes one full charge of 1000. It must precede disarmHandSkill, which resets useNow to -1.
    changeSkillTimes(useNow, -1000);
    disarmHandSkill(0.2f);
    // Gives back the slow-down added when the skill was armed; disarmHandSkill does not do it.
    tools->changePause(-0.9f);
}

// With nothing armed, the button attacks at the marker, or at the origin if there is none. With a
// hand skill armed it cancels it and spends no charge.
void gameControl::useCommonAttackButtonEvent() {
    if (useNow == -1) {
        const eng::Node* marker = commonAttackWarningNode.get();
        useCommonAttack(marker ? marker->position().xy() : eng::Vec2{});
        return;
    }
    disarmHandSkill(0.05f);
    tools->changePause(-0.9f);
}

void gameControl::onAngleChange() {
    eng::Node* control = angleControl.get();
    const auto* bar = control ? control->getComponent<eng::Slider>() : nullptr;
    // Maps slider values 0, 0.5 and 1 to 60, 0 and -60 degrees. A missing slider counts as 0 and
    // gives 60.
    angleNow = (bar ? bar->value() : 0) * -120 + 60;
    if (eng::Node* line = lineNode.get()) line->setLocalRotation(angleNow);
}

void gameControl::wireAttackControls() {
    // The widgets keep these callbacks, so they hold a handle and do nothing once the controller
    // is gone.
    eng::Handle<gameControl> self = handleAs<gameControl>();
    eng::Node* controls = controlParent.get();
    eng::Node* attack = controls ? controls->child("attackButton") : nullptr;
    if (auto* button = attack ? attack->getComponent<eng::Button>() : nullptr) {
        button->removeAllListeners();
        button->addListener([self] {
            if (self) self->useCommonAttackButtonEvent();
        });
    }
    eng::Node* control = angleControl.get();
    if (auto* bar = control ? control->getComponent<eng::Slider>() : nullptr)
        bar->onValueChanged.add([self](float) {
            if (self) self->onAngleChange();
        });
}

bool gameControl::rockerShown() const {
    const auto* events = scene().service<eng::EventSystem>();
    return showRockerSetting(scene()) || (events && events->controllerInUse());
}

}  // namespace game
