// What an enemy does to the world beyond walking: its attacks and skills (projectiles, areas,
// lasting zones, buffs, summons, the moves against the player's hand), its auras and its
// speech bubbles. Effects that must outlast the caster run on the battle controller.
#include <cmath>

#include "engine/scene/scene.h"
#include "engine/time/tween.h"
#include "engine/ui/image.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/powers/bullet_control.h"
#include "game/powers/circle_control.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

// Contact kinds the projectiles and zones report.
constexpr int kStatueTouched = 1;
constexpr int kEnemyTouched = 2;

// Missing components read as 0, so an empty config list means no offset.
eng::Vec2 offsetOf(const std::vector<float>& v) {
    return {v.size() > 0 ? v[0] : 0.0f, v.size() > 1 ? v[1] : 0.0f};
}

// Rows may be shorter than the columns asked for. A missing column reads as 0, which is itself a
// valid choice: without column 2, applyRow picks effect kind 0.
float param(const std::vector<float>& row, std::size_t i) { return i < row.size() ? row[i] : 0.0f; }

// Reuses the component the prefab already carries and adds one otherwise, so a node does not end
// up with two.
template <class T>
T& componentOf(eng::Node& n) {
    if (T* c = n.getComponent<T>()) return *c;
    return n.addComponent<T>();
}

void destroyNode(const eng::Handle<eng::Node>& n) {
    if (n) n->scene()->destroy(*n);
}

// A graphic on a unit for a moment; the battle controller removes it even if the unit dies.
void markFor(gameControl& battle, eng::Node& unit, const char* gfx, float seconds) {
    eng::Node* mark = battle.tools->setAObject(battle.tools->loadPrefab(gfx), unit, unit.position().xy());
    if (!mark) return;
    // The mark sits on the unit and may vanish with it before the time is up, so the delayed call
    // holds a handle that destroyNode tests, not a raw pointer.
    eng::Handle<eng::Node> h = mark->handle();
    battle.setMainCoroutine(seconds, [h] { destroyNode(h); });
}

}  // namespace

// Puts the unit in the skill state, starts its recovery, then hands over to projectile or applies
// the effects directly. Target 0 aims at the statue; with other targets, or no statue, the point
// stays (0, 0) and the aim handle empty.
void enemyObj::castSkill(int skillId, eng::Vec2 casterPos) {
    const enemySkillMeta& skill = tools->enemySkillConfig.at(skillId);
    _playerState = PlayerState::skill;
    if (skill.type == 0 || skill.type == 1) playState(skill.motion.c_str());
    startRoutine(recovery(skill.type));
    eng::Vec2 targetPoint{};
    eng::Handle<eng::Node> aim;
    const eng::Vec2 statue = gc->statueNow ? gc->statueNow->node().position().xy() : eng::Vec2{};
    if (skill.target == 0 && gc->statueNow) {
        targetPoint = statue;
        aim = gc->statueNow->node().handle();
    }
    // Bullet type 0 means no projectile. Otherwise the effects wait until the shot touches
    // something, so this branch must return before applyEffects.
    if (skill.bulletType != 0) {
        startRoutine(projectile(skillId, casterPos, targetPoint, aim));
        return;
    }
    applyEffects(skill, aim, skill.effectOnCaster ? casterPos : targetPoint);
}

// Parameters are taken by value because the routine goes on after castSkill has returned.
eng::Routine enemyObj::projectile(int skillId, eng::Vec2 casterPos, eng::Vec2 targetPoint, eng::Handle<eng::Node> aim) {
    const enemySkillMeta& skill = tools->enemySkillConfig.at(skillId);
    // Attack speed shortens the wait for type 0 skills alone: 0.6 seconds at factor 1.5 becomes
    // 0.4.
    co_await eng::wait(skill.type == 0 ? skill.bulletDelayTime / attackSpeedFactor() : skill.bulletDelayTime);
    // A unit that left the skill state during the wait fires nothing.
    if (_playerState != PlayerState::skill) co_return;
    eng::Node* parent = gc->bulletParent();
    eng::Node* shot = parent ? tools->setAObject(tools->loadPrefab(skill.bulletGfx), *parent,
                                                 casterPos + offsetOf(skill.bulletOffsetPos))
                             : nullptr;
    if (!shot) co_return;
    const int wanted = skill.target == 4 ? kEnemyTouched : kStatueTouched;
    // The flag is shared so that the callback, which cannot change its own captures, can write it
    // and copies of the callback see the same value.
    auto applied = std::make_shared<bool>(false);
    eng::Handle<eng::Node> self = shot->handle();
    eng::Handle<enemyObj> caster = handleAs<enemyObj>();
    // Runs while the shot flies, possibly after the caster is gone or down; in both cases the
    // touch has no effect. The skill is looked up again by id through the living caster.
    auto touched = [caster, skillId, wanted, applied, self](eng::Node& other, int kind, bool touch) {
        if (!touch || kind != wanted || !caster) return;
        const enemySkillMeta& s = caster->tools->enemySkillConfig.at(skillId);
        // A single-hit shot ignores touches after its first applied one. The flag is set below the
        // isDown test, so a touch dropped there does not use up the hit.
        if (s.bulletCollideOne && *applied) return;
        if (caster->isDown()) return;
        caster->applyEffects(s, other.handle(), other.position().xy());
        if (s.bulletCollideOne) *applied = true;
        if (s.bulletCollideDestory) destroyNode(self);
    };
    componentOf<bulletControl>(*shot).initBullet(gc, "enemyBullet", skill.bulletType, targetPoint, skill.bulletMoveSpeed,
                                                 skill.bulletLifeTime, skill.bulletTick, touched, aim.get());
    if (!skill.bulletSfx.empty()) tools->playAudio(skill.bulletSfx, false, 1);
}

void enemyObj::applyEffects(const enemySkillMeta& skill, eng::Handle<eng::Node> targetNode, eng::Vec2 centre) {
    if (!skill.effectSfx.empty()) tools->playAudio(skill.effectSfx, false, 1);
    // A positive life time shows the graphic once here, at its own size. Life time 0 leaves it to
    // areaEffect, which scales it to the area, so the two conditions must stay exclusive.
    if (skill.effectGfxLifeTime > 0 && !skill.effectGfx.empty())
        if (eng::Node* parent = gc->bulletParent())
            if (eng::Node* gfx = tools->setAObject(tools->loadPrefab(skill.effectGfx), *parent,
                                                   centre + offsetOf(skill.effectGfxOffset)))
                startRoutine(destroyAfter(gfx->handle(), skill.effectGfxLifeTime));
    const eng::Vec2 statue = gc->statueNow ? gc->statueNow->node().position().xy() : eng::Vec2{};
    const eng::Vec2 me = node().position().xy();
    // Direction from the statue to the caster, in degrees: a caster 3 right of and 3 above the
    // statue gives 45. It is taken once, before the rows' delays, so later movement does not turn
    // the areas.
    const float angleUse = std::atan2(me.y - statue.y, me.x - statue.x) / eng::kDegToRad;
    for (std::size_t i = 0; i < skill.effect.size(); ++i)
        if (node().activeInHierarchy()) startRoutine(effectRow(skill.id, i, targetNode, centre, angleUse));
}

// Waits for the row's own delay in column 0, then applies it. Unlike projectile, it does not test
// the skill state after the wait, so leaving that state does not cancel a pending row.
eng::Routine enemyObj::effectRow(int skillId, std::size_t row, eng::Handle<eng::Node> targetNode, eng::Vec2 centre,
                                 float angleUse) {
    const enemySkillMeta& skill = tools->enemySkillConfig.at(skillId);
    const float delay = param(skill.effect[row], 0);
    co_await eng::wait(skill.type == 0 ? delay / attackSpeedFactor() : delay);
    applyRow(skill, skill.effect[row], targetNode, centre, angleUse);
}

// Bonuses add up and do not multiply: damageAddRatio 0.2, curse 0 at 0.1 and, for enemy type 2,
// curse 2 at 0.3 give 1.6. It is read when a row is applied, so bonuses gained during the delay
// count.
float enemyObj::skillDamageRatio() const {
    float ratio = damageAddRatio + 1 + gc->curseStrength(0);
    if (enemyType == 2) ratio += gc->curseStrength(2);
    if (enemyType == 3) ratio += gc->curseStrength(4);
    return ratio;
}

// Row layout: column 0 is the delay, 1 whom the area touches, 2 the effect kind, and 3 to 5 are
// values whose meaning depends on the kind.
void enemyObj::applyRow(const enemySkillMeta& skill, const std::vector<float>& row, eng::Handle<eng::Node> targetNode,
                        eng::Vec2 centre, float angleUse) {
    const int area = static_cast<int>(param(row, 1));
    const int kind = static_cast<int>(param(row, 2));
    const float p3 = param(row, 3), p4 = param(row, 4), p5 = param(row, 5);
    const float ratio = skillDamageRatio();
    eng::Handle<enemyObj> self = handleAs<enemyObj>();
    gameControl* battle = gc;
    // Nodes without a statueObj are passed over. The caster is held by handle because a lasting
    // zone can call this after the caster is gone.
    auto hitStatue = [self](eng::Node& n, int amount) {
        if (auto* statue = n.getComponent<statueObj>()) statue->changeBlood(0, amount, self.get());
    };
    // Captures by reference, so it may be used only during this call; the callbacks handed to it
    // capture by value because the zone keeps them.
    auto instant = [&](call each) {
        areaEffect(skill.id, area, centre, skill.areaType, angleUse, skill.areaFactor, 0, 0, std::move(each));
    };
    // A bonus on every enemy an area touches, taken back later by the battle controller.
    auto timedBonus = [&](float enemyObj::*field, const char* gfx) {
        // Each use adds its amount and takes back exactly that amount after p4 seconds, so
        // overlapping bonuses work: two of 0.3 make 0.6, then 0.3, then 0.
        instant([battle, field, p3, p4, gfx](eng::Node& n) {
            auto* unit = n.getComponent<enemyObj>();
            if (!unit) return;
            unit->*field += p3;
            eng::Handle<enemyObj> h = unit->handleAs<enemyObj>();
            battle->setMainCoroutine(p4, [h, field, p3] {
                if (h) h.get()->*field -= p3;
            });
            if (gfx) markFor(*battle, n, gfx, 0.5f);
        });
    };
    switch (kind) {
        case 0:
            // The cast drops the fraction: 15 at ratio 1.25 is 18.75 and hits for 18.
            instant([hitStatue, p3, ratio](eng::Node& n) { hitStatue(n, static_cast<int>(p3 * ratio)); });
            break;
        case 1:
            // A lasting zone: p3 is its duration, p4 its tick and p5 the damage of each report.
            // The ratio is fixed when the zone is made.
            areaEffect(skill.id, area, centre, skill.areaType, angleUse, skill.areaFactor, p3, p4,
                       [hitStatue, p5, ratio](eng::Node& n) { hitStatue(n, static_cast<int>(p5 * ratio)); });
            break;
        case 2: getBuff(static_cast<int>(p3), p4, p5, false); break;
        case 3:
            // The target may have disappeared during the row's delay, or the skill may have had
            // none.
            if (targetNode) hitStatue(*targetNode, static_cast<int>(p3 * ratio));
            break;
        case 4:
            instant([p3, p4, p5](eng::Node& n) {
                if (auto* unit = n.getComponent<enemyObj>()) unit->getBuff(static_cast<int>(p3), p4, p5, false);
            });
            break;
        case 5:
        case 13: {
            // Kind 5 brings p4 copies of enemy p3; kind 13 brings p3 enemies, each drawn
            // separately.
            const int count = static_cast<int>(kind == 5 ? p4 : p3);
            for (int i = 0; i < count; ++i) {
                eng::Rng& random = scene().random();
                const int enemyId = kind == 5 ? static_cast<int>(p3) : gc->drawStrongEnemy();
                const float a = static_cast<float>(random.range(30, 150)) * eng::kDegToRad;
                // Places the enemy on an upper arc of radius 17 lowered by 7.5: 90 degrees gives
                // (0, 9.5), 30 degrees about (14.7, 1).
                gc->setAEnemy(enemyId, {17 * std::cos(a), 17 * std::sin(a) - 7.5f, 0});
            }
            break;
        }
        case 6: {
            eng::Rng& random = scene().random();
            const float i = static_cast<float>(random.range(-100, 100)) / 100;
            const float j = static_cast<float>(random.range(-100, 100)) / 100;
            // The offset is at most 1 on each axis, as a roll of 37 becomes 0.37.
            summon(static_cast<int>(p3), 2, 0.1f, 5, node().position().xy() + eng::Vec2{i, j});
            break;
        }
        case 7:
            instant([battle, p3](eng::Node& n) {
                auto* unit = n.getComponent<enemyObj>();
                if (!unit) return;
                unit->changeBlood(1, static_cast<int>(p3));
                markFor(*battle, n, "iceWater/IceWater_12", 0.5f);
            });
            break;
        case 8: timedBonus(&enemyObj::attackSpeedAddRatio, "iceWater/IceWater_14"); break;
        case 9: timedBonus(&enemyObj::damageAddRatio, nullptr); break;
        case 10:
            gc->sealHandSkills(p3);
            break;
        case 11:
            gc->pauseStatueSkills(p3);
            break;
        case 12:
            // Emptied before the screen is looked up, so the effect holds even when its graphic
            // cannot be shown.
            gc->attackEnergyNow = 0;
            if (eng::Node* screen = gc->screenGfxParent.get())
                if (eng::Node* gfx = tools->setAObject(tools->loadPrefab("otherGfx/emptyAttackEnergy"), *screen, {0, 0})) {
                    gfx->setLocalPosition({0, 0, 0});
                    // The fade takes as long as the removal delay below; keep them equal, or the
                    // image is cut off or lingers unseen.
                    if (auto* image = gfx->getComponentInChildren<eng::Image>(true)) eng::tween::fade(*image, 0, 0.5f);
                    eng::Handle<eng::Node> h = gfx->handle();
                    gc->setMainCoroutine(0.5f, [h] { destroyNode(h); });
                }
            break;
        case 14: timedBonus(&enemyObj::moveSpeedAddRatio, "iceWater/IceWater_15"); break;
        default: break;
    }
}

void enemyObj::areaEffect(int skillId, int target, eng::Vec2 pos, int areaType, float angle, float areaFactor,
                          float time, float tick, call areaCall) {
    // Target 0 reports enemies and 1 the statue. Other values give -1, which matches neither
    // contact kind.
    const int filter = target == 0 ? kEnemyTouched : target == 1 ? kStatueTouched : -1;
    const char* shape = areaType == 3 ? "sectorEffect" : areaType == 2 ? "rectangleEffect" : "circleEffect";
    eng::Node* parent = gc->bulletParent();
    if (!parent) return;
    if (eng::Node* zone = tools->setAObject(tools->loadPrefab(shape), *parent, pos)) {
        auto touched = [filter, areaCall](eng::Node& n, int kind) {
            if (kind == filter && areaCall) areaCall(n);
        };
        componentOf<circleControl>(*zone).initCircle("enemyBullet", areaType, angle, areaFactor, time, tick, touched,
                                                      nullptr);
    }
    // Auras pass -1: they have no skill entry to look up and show no graphic.
    if (skillId < 0) return;
    const enemySkillMeta& skill = tools->enemySkillConfig.at(skillId);
    if (skill.effectGfxLifeTime != 0 || skill.effectGfx.empty()) return;
    if (eng::Node* gfx = tools->setAObject(tools->loadPrefab(skill.effectGfx), *parent, pos + offsetOf(skill.effectGfxOffset))) {
        const float sx = gfx->localScale().x;
        // Both axes use the prefab's x scale, so x scale 0.5 with factor 3 gives 1.5 by 1.5
        // whatever its y scale was.
        gfx->setLocalScale({sx * areaFactor, sx * areaFactor, 0});
        startRoutine(destroyAfter(gfx->handle(), time));
    }
}

// Each ring row holds the kind, the area factor, the riders-only flag and the value.
void enemyObj::advanceAura(float dt) {
    if (ring.empty() || isDown()) return;
    ringCount -= dt;
    if (ringCount > 0) return;
    // The pulse interval equals the bonus duration below, so bonuses are renewed instead of piling
    // up. Change both together.
    ringCount = 0.5f;
    gameControl* battle = gc;
    for (const auto& row : ring) {
        const int kind = static_cast<int>(param(row, 0));
        const bool ridersOnly = static_cast<int>(param(row, 2)) == 1;
        const float value = param(row, 3);
        areaEffect(-1, 0, node().position().xy(), 1, 0, param(row, 1), 0, 0,
                   [battle, kind, ridersOnly, value](eng::Node& n) {
                       auto* unit = n.getComponent<enemyObj>();
                       if (!unit || (ridersOnly && !unit->meta().riderFlag)) return;
                       float enemyObj::*field = kind == 0   ? &enemyObj::damageReduceRatio
                                                : kind == 1 ? &enemyObj::attackSpeedAddRatio
                                                : kind == 2 ? &enemyObj::damageAddRatio
                                                            : nullptr;
                       // Kind 3 acts at once through changeBlood and leaves the field null, so
                       // there is nothing to take back.
                       if (kind == 3) unit->changeBlood(1, static_cast<int>(value));
                       if (!field) return;
                       unit->*field += value;
                       eng::Handle<enemyObj> h = unit->handleAs<enemyObj>();
                       battle->setMainCoroutine(0.5f, [h, field, value] {
                           if (h) h.get()->*field -= value;
                       });
                   });
    }
}

void enemyObj::showBubble(const std::string& text) {
    eng::Node* parent = gc->npcParent.get();
    eng::Node* b = parent ? tools->showBubble(text, *parent, false) : nullptr;
    if (!b) return;
    eng::Handle<eng::Node> h = b->handle();
    bubble.push_back(h);
    eng::Handle<enemyObj> self = handleAs<enemyObj>();
    // Runs on the battle controller, so the bubble goes even if the speaker has gone. The list
    // entry is erased first, while the handle still leads to the node it is compared by.
    gc->setMainCoroutine(2, [h, self] {
        if (self) std::erase_if(self.get()->bubble, [&](const eng::Handle<eng::Node>& x) { return x.get() == h.get(); });
        destroyNode(h);
    });
}

}  // namespace game
