// The effect rows of player skills, the buffs they grant and the blessing rebuild.
#include <cmath>

#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "engine/time/routine.h"
#include "engine/ui/label.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

// Highest kind act() dispatches; a new case in its switch stays unreachable until this is raised
// too.
constexpr int kLastKind = 22;

// One row's numbers; positions the data leaves out read as 0.
struct rowValues {
    // Borrowed, not copied: the row has to outlive this object. effectRow keeps to that by
    // building the action and running it in one expression, with no wait in between.
    const std::vector<float>& row;
    float operator[](std::size_t i) const { return i < row.size() ? row[i] : 0; }
    // Truncates toward zero, so 2.9 reads as 2.
    int whole(std::size_t i) const { return static_cast<int>((*this)[i]); }
};

// Gives null both for a null node and for a node that is no enemy, so callers need a single test.
enemyObj* enemyOf(eng::Node* n) {
    return n ? n->getComponent<enemyObj>() : nullptr;
}

// Everything a row needs once its delay is over.
class rowAction {
public:
    // The row index is used unchecked, so the caller must have tested it against skill.effect.
    // upRatio_ grows with the entry only for row 0 of a skill whose upgradeAttr is 1: entry[1] of
    // 2 gives 3 there, while row 1 of the same skill keeps 1.
    rowAction(gameControl& gc, const selfSkillMeta& skill, const gameControl::skillHit& hit,
              int row, float size)
        : gc_(gc),
          skill_(skill),
          hit_(hit),
          v_{skill.effect[static_cast<std::size_t>(row)]},
          size_(size),
          upRatio_(skill.upgradeAttr == 1 && row == 0 ? static_cast<float>(hit.entry[1] + 1) : 1) {}

    // Position 2 of the row picks the case, and each case reads the later positions in its own
    // way. Kinds 3 and 9 both grant a buff, yet one has its time at 5 and its factor at 4, the
    // other the reverse.
    void act() {
        const float kind = v_[2];
        // A fractional kind is refused rather than rounded, so 1.5 does not run as kind 1. NaN
        // fails the first test because it differs from itself, and the range test comes before the
        // cast because converting a float that int cannot hold is undefined.
        if (kind != std::floor(kind) || kind < 0 || kind > kLastKind) return;
        switch (static_cast<int>(kind)) {
            case 0:
                zone(hit_.point, 0, 0, [p = hit_.point](enemyObj& e) { e.attract(p); });
                break;
            case 1: {
                // Truncated once, after all factors: damageRatio 1.5, p5 of 25 and upRatio 1 give
                // 37. baseOf() differs in that it cuts the row value before scaling it.
                const int base = static_cast<int>(hit_.damageRatio * v_[5] * upRatio_);
                const int type = v_.whole(3), element = v_.whole(4);
                zone(hit_.point, 0, 0, hurt(base, type, element));
                break;
            }
            case 2:
                // The duration bonus stretches the zone's time but not its tick, so a longer zone
                // has room for more ticks.
                zone(hit_.point, v_[3] * durationBonus(), v_[4], tickDamage());
                break;
            case 3:
                gc_.getABuff(v_.whole(3), v_[5] * upRatio_ * durationBonus(), v_[4]);
                break;
            case 4:
                statueChange(3, v_.whole(3));
                break;
            case 5:
                damageTouched();
                break;
            case 6:
                // Like kind 2 but without the duration bonus: p3 is passed on as the time
                // unchanged.
                zone(hit_.point, v_[3], v_[4], tickDamage());
                break;
            case 7:
                // Other target modes make this row a no-op, even when the hit carries a target.
                // Kind 18 does the same damage without looking at the mode.
                if (skill_.target == 1 || skill_.target == 2 || skill_.target == 5) damageTarget();
                break;
            case 8:
                push(hit_.point);
                break;
            case 9:
                gc_.getABuff(v_.whole(3), v_[4] * durationBonus(), v_[5] * upRatio_);
                break;
            case 10:
                // p3 is a share of attackEnergyMax, and the product is cut to a whole amount
                // before it is added.
                gc_.changeAttackEnergy(1,
                                       std::trunc(v_[3] * upRatio_ * gameControl::attackEnergyMax));
                break;
            case 11:
                push(statuePoint());
                break;
            case 12:
                chargeOtherHandSkills();
                break;
            case 13: {
                // Upgrades lengthen the status here and leave its strength alone; kind 14 does the
                // opposite and has the two positions swapped.
                const int status = v_.whole(3);
                const float strength = v_[4], seconds = v_[5] * upRatio_;
                zone(hit_.point, 0, 0,
                     [=](enemyObj& e) { e.getBuff(status, strength, seconds, true); });
                break;
            }
            case 14: {
                const int status = v_.whole(3);
                const float strength = v_[5] * upRatio_, seconds = v_[4];
                zone(hit_.point, 0, 0,
                     [=](enemyObj& e) { e.getBuff(status, strength, seconds, true); });
                break;
            }
            case 15:
                // p3 is made whole before scaling: 1.9 with upRatio 2 gives 2, not 3.
                statueChange(4, static_cast<int>(upRatio_ * static_cast<float>(v_.whole(3))));
                break;
            case 16:
                shareDamage();
                break;
            case 17:
                // The id comes from the row but entry[1] from this hit, so the follow-up cast
                // inherits the level of the skill that caused it.
                gc_.castSkill({v_.whole(3), hit_.entry[1]}, hit_.point, hit_.point, 1);
                break;
            case 18:
                if (enemyOf(hit_.target.get())) damageTarget();
                break;
            case 19:
                gc_.castSkill({0, 0}, hit_.point, hit_.point, v_[3] * upRatio_);
                break;
            case 20:
                attackAroundStatue();
                break;
            case 21:
                castAtEveryEnemy();
                break;
            case 22:
                // Here an upgrade adds instead of multiplying: p5 of 3 with upRatio 3 gives 5, and
                // upRatio 1 leaves p5 as it is.
                gc_.getABuff(v_.whole(3), v_[4] * durationBonus(), v_[5] + upRatio_ - 1);
                break;
            default:
                break;
        }
    }

private:
    using enemyCall = std::function<void(enemyObj&)>;

    // A multiplier around 1: 0.2 from buffs and 0.1 from the talent give 1.3. It is read when the
    // row acts, so a type 12 buff gained during the delay already counts.
    float durationBonus() const { return 1 + gc_.containEffectTimeRatio + gc_.talentBonus(7); }
    // Without a statue this falls back to a default Vec2, so kinds 11 and 20 still run.
    eng::Vec2 statuePoint() const {
        return gc_.statueNow ? gc_.statueNow->node().position().xy() : eng::Vec2{};
    }
    // Damage numbers of kinds 2, 5, 6, 7, 16 and 18: upRatio x (int)p5 of type p3, element p4,
    // or for the lasting zones upRatio x (int)p7 of type p5, element p6.
    int baseOf(std::size_t at) const {
        // The row value is cut first and the product again: 10.9 with upRatio 2 gives 20, not 21.
        return static_cast<int>(upRatio_ * static_cast<float>(v_.whole(at)));
    }

    // Captures the controller and plain numbers instead of this, because the rowAction is a
    // temporary and a lasting zone can call back after it is gone. Damage is counted per call, so
    // it follows the controller's state at that moment.
    enemyCall hurt(int base, int type, int element) {
        gameControl* gc = &gc_;
        return [gc, base, type, element](enemyObj& e) {
            e.changeBlood(0, gc->countDamage(base, type, element, true), element, true);
        };
    }
    // Lasting zones spend positions 3 and 4 on time and tick, which moves type, element and base
    // up to 5, 6 and 7.
    enemyCall tickDamage() { return hurt(baseOf(7), v_.whole(5), v_.whole(6)); }

    // A zone of this skill at `centre`; time 0 and tick 0 make it an instant one.
    void zone(eng::Vec2 centre, float time, float tick, enemyCall onEnemy) {
        // Units without an enemyObj are filtered out here, so the calls handed to zone() can take
        // an enemy for granted. The call is moved into the lambda, which then owns it.
        gc_.areaEffect(skill_.id, v_.whole(1), centre, skill_.areaType, hit_.angle, size_, time,
                       tick, [onEnemy = std::move(onEnemy)](eng::Node& unit) {
                           if (enemyObj* e = enemyOf(&unit)) onEnemy(*e);
                       });
    }

    void push(eng::Vec2 from) {
        const int level = static_cast<int>(upRatio_ * static_cast<float>(v_.whole(3)));
        // The area and the origin of the push are separate: kind 11 still picks enemies around the
        // hit point but gives beatBack the statue's position.
        zone(hit_.point, 0, 0, [from, level](enemyObj& e) { e.beatBack(from, level); });
    }

    void statueChange(int type, int amount) {
        // Kinds 4 and 15 differ only in the type they send and in the scaling; both do nothing
        // while there is no statue.
        if (gc_.statueNow) gc_.statueNow->changeBlood(type, amount, nullptr);
    }

    void damageTouched() {
        // The touched node may have disappeared during the row's delay; the handle then gives null
        // and the row ends without damage.
        eng::Node* x = hit_.touched.get();
        if (!x) return;
        const int element = v_.whole(4);
        const int damage = gc_.countDamage(baseOf(5), v_.whole(3), element, true);
        // The statue is recognised by node identity and takes its own changeBlood form. A touched
        // node that is neither statue nor enemy is left alone.
        if (gc_.statueNow && x == &gc_.statueNow->node())
            gc_.statueNow->changeBlood(0, damage, nullptr);
        else if (enemyObj* e = enemyOf(x))
            e->changeBlood(0, damage, element, true);
    }

    void damageTarget() {
        // The target may have died during the delay, in which case nothing is hit and no other
        // enemy is chosen instead.
        enemyObj* e = enemyOf(hit_.target.get());
        if (!e) return;
        const int element = v_.whole(4);
        e->changeBlood(0, gc_.countDamage(baseOf(5), v_.whole(3), element, true), element, true);
    }

    void chargeOtherHandSkills() {
        // Slot i of the energy list belongs to entry i of handSkillPack, so the casting skill is
        // skipped by comparing ids. Energy slots beyond the end of the pack have no id to compare
        // and are charged too.
        for (std::size_t i = 0; i < gc_.handSkillEnergyNow.size(); ++i)
            if (i >= gc_.handSkillPack.size() || gc_.handSkillPack[i][0] != skill_.id)
                gc_.changeSkillTimes(static_cast<int>(i), v_[3] * upRatio_ * 1000);
    }

    // One damage budget shared out over the enemies of the order. A kill rebuilds the order,
    // so the enemies are taken from it first.
    void shareDamage() {
        const std::vector<eng::Handle<enemyObj>> listed = listedEnemies();
        // Fixed before the first hit, so deaths along the way do not enlarge the later shares: a
        // damage of 100 over 4 listed enemies stays 25 each, even if the first one dies.
        const int count = static_cast<int>(listed.size());
        if (count == 0) return;
        const int element = v_.whole(4);
        // An enemy that is gone before its turn is skipped and its share is not handed to the
        // others.
        for (const eng::Handle<enemyObj>& e : listed)
            if (e)
                e->changeBlood(0, gc_.countDamage(baseOf(5), v_.whole(3), element, true) / count,
                               element, true);
    }

    // Entries whose enemy no longer exists are dropped, so the result can be shorter than
    // listedEnemyCount(). That keeps the divisor in shareDamage() to enemies present at the start.
    std::vector<eng::Handle<enemyObj>> listedEnemies() const {
        std::vector<eng::Handle<enemyObj>> out;
        for (std::size_t i = 0; i < gc_.listedEnemyCount(); ++i)
            if (enemyObj* e = gc_.listedEnemy(i)) out.push_back(e->handleAs<enemyObj>());
        return out;
    }

    void attackAroundStatue() {
        gameControl* gc = &gc_;
        const float ratio = v_[3] * upRatio_;
        // Goes past zone() because the callback needs each unit's node as the centre of a new
        // cast, not its enemyObj. Controller and ratio are captured by value for the same lifetime
        // reason as in hurt().
        gc_.areaEffect(skill_.id, v_.whole(1), statuePoint(), skill_.areaType, hit_.angle, size_, 0,
                       0, [gc, ratio](eng::Node& unit) {
                           const eng::Vec2 at = unit.position().xy();
                           gc->castSkill({0, 0}, at, at, ratio);
                       });
    }

    void castAtEveryEnemy() {
        const gameControl::skillEntry entry{v_.whole(3), hit_.entry[1]};
        // Every cast starts at the hit point and is aimed at where the enemy stands now;
        // listedEnemy() may give null, which skips that entry.
        for (std::size_t i = 0; i < gc_.listedEnemyCount(); ++i)
            if (enemyObj* e = gc_.listedEnemy(i))
                gc_.castSkill(entry, hit_.point, e->node().position().xy(), 1);
    }

    gameControl& gc_;
    // This and hit_ are borrowed: the skill from the table, the hit from effectRow's frame. A
    // rowAction must therefore not be kept across a wait.
    const selfSkillMeta& skill_;
    const gameControl::skillHit& hit_;
    rowValues v_;
    float size_;
    float upRatio_;
};

// The hit is taken by value so that it lives in the routine's own frame; a reference would dangle
// once startEffectRows() has returned.
eng::Routine effectRow(gameControl& gc, gameControl::skillHit hit, int row) {
    // The size is the one of the moment the skill applied, not of when the row acts.
    const float size = gc.skillAreaSize(hit.entry[0]);
    const selfSkillMeta* skill = gc.skillMeta(hit.entry[0]);
    if (!skill) co_return;
    // Position 0 is the delay, and an empty row has none, so it waits 0 rather than reading past
    // its end.
    co_await eng::wait(skill->effect[static_cast<std::size_t>(row)].empty()
                           ? 0
                           : skill->effect[static_cast<std::size_t>(row)][0]);
    // The table may have been reloaded meanwhile; read it again.
    skill = gc.skillMeta(hit.entry[0]);
    // A reload can drop the skill or shorten its rows, so the index that was valid before the wait
    // is tested again.
    if (!skill || static_cast<std::size_t>(row) >= skill->effect.size()) co_return;
    rowAction(gc, *skill, hit, row, size).act();
}

}  // namespace

// Every row gets a routine of its own, so delays run side by side instead of adding up: rows with
// delays 1 and 3 act 1 and 3 seconds after the hit.
void gameControl::startEffectRows(const skillHit& hit) {
    const selfSkillMeta* skill = skillMeta(hit.entry[0]);
    if (!skill) return;
    for (std::size_t j = 0; j < skill->effect.size(); ++j)
        startRoutine(effectRow(*this, hit, static_cast<int>(j)));
}

// Adds to the running modifiers, so repeated grants stack. The time matters only to types 0, 3, 4,
// 25 and 27; the rest keep their gain until the modifiers are reset.
void gameControl::getABuff(int type, float time, float factor) {
    // For the types that count in whole steps; a factor of 1.9 adds 1.
    const int whole = static_cast<int>(factor);
    switch (type) {
        case 0: {
            // Times add up: 2 seconds left plus a grant of 5 make 7.
            statueImmuneArmorTime += time;
            eng::Node* seat = statueNow ? &statueNow->node() : nullptr;
            // The tint is set only while blue is still 1, so a statue already tinted is not
            // recoloured.
            if (auto* sprite =
                    seat ? seat->getComponentInChildren<eng::SpriteRenderer>(true) : nullptr)
                if (sprite->color.b == 1) sprite->color = {1, 1, 0, 1};
            break;
        }
        case 1:
            statueEnergyArmorTimes += whole;
            // The count above is kept even when the armour node is missing; only its display is
            // skipped.
            if (eng::Node* armor = energyArmorNode.get()) {
                armor->setActive(true);
                if (eng::Node* text = armor->child("text"))
                    if (auto* label = text->getComponent<eng::Label>())
                        label->setText(std::to_string(statueEnergyArmorTimes));
            }
            break;
        case 2:
            activeRatioAddRatio += factor;
            break;
        case 3:
            statueDamageReduceRatio += factor;
            // Only a positive time makes the gain temporary; with 0 it stays in the field.
            if (time > 0) takeBackUnlessReset(statueDamageReduceRatio, time, factor);
            break;
        case 4:
            enchantAttackAddRatio += factor;
            if (time > 0) takeBackUnlessReset(enchantAttackAddRatio, time, factor);
            break;
        case 5:
            statueWaveEndRecover += whole;
            break;
        case 6:
        case 7:
        case 8:
            // Types 6, 7 and 8 map to slots 0, 1 and 2, so these three cases must stay
            // consecutive.
            elementDamageRatio[static_cast<std::size_t>(type - 6)] += factor;
            break;
        case 12:
            containEffectTimeRatio += factor;
            break;
        case 13:
            shotNumAdd += whole;
            break;
        case 14:
            areaRatio += factor;
            break;
        case 15:
            attackEnergyAddRatio += factor;
            break;
        case 16:
            attackDamageAddRatio += factor;
            break;
        case 17:
            attackAreaAddRatio += factor;
            break;
        case 18:
            allDamageRatio += factor;
            break;
        case 19:
            handSkillEnergyRecoverRatio += whole;
            break;
        case 20:
            statueSkillCDReduceRatio += factor;
            break;
        case 21:
            allEnemyBloodAddRatio += factor;
            break;
        case 22:
            allEnemyAttackAddRatio += factor;
            break;
        case 23:
            allEnemyMoveSpeedRatio += factor;
            break;
        case 24:
            handDamageAddRatio += factor;
            break;
        case 25:
            timedScreenBuff(allSkillCdSpeedHandAdd, time, factor);
            break;
        case 26:
            statueArmorDamageReduceRatio += factor;
            break;
        case 27:
            timedScreenBuff(attackDamageAddHandRatio, time, factor);
            break;
        case 28:
            coinGetRatio += factor;
            break;
        case 29:
            expGetRatio += factor;
            break;
        case 30:
            weatherWaveEndRecover += factor;
            break;
        default:
            break;
    }
}

// The field must be a member of this controller, because its address is kept until the time is
// over. With time 0 or less the gain stays and no glow appears.
void gameControl::timedScreenBuff(float& field, float time, float factor) {
    field += factor;
    if (time <= 0) return;
    eng::Node* screen = screenGfxParent.get();
    eng::Node* glow = screen ? tools->setAObject(tools->loadPrefab("otherGfx/cdReduceAdd"), *screen,
                                                 screen->position().xy())
                             : nullptr;
    // The glow may be destroyed before the time is up, so the routine holds a handle. A missing
    // screen or prefab costs only the glow: the bonus still ends on time.
    eng::Handle<eng::Node> effect = glow ? glow->handle() : eng::Handle<eng::Node>();
    float* bonus = &field;  // a field of this controller, whose routines end with it
    // Takes back its own share instead of restoring an old value, so overlapping grants survive:
    // with 0.2 and 0.3 running, the end of the first leaves 0.3.
    setMainCoroutine(time, [bonus, factor, effect] {
        *bonus -= factor;
        if (effect) effect->scene()->destroy(*effect);
    });
}

void gameControl::castBlessings() {
    const eng::Vec2 statue = statueNow ? statueNow->node().position().xy() : eng::Vec2{};
    // Iterates over a copy, so a cast that changed blessSkillPack could not invalidate the loop.
    const auto pack = blessSkillPack;
    for (const auto& entry : pack) castSkill(entry, statue, statue, 1);
}

// Lasting buffs are summed into shared fields with no record of their source. Removing one
// blessing therefore means clearing everything and casting the remaining pack again, as
// sellSkill() does in battle.
void gameControl::rebuildBlessings() {
    // The rows of the casts act a frame later at the earliest, so they land on zeroed modifiers.
    resetData();
    castBlessings();
}

}  // namespace game
