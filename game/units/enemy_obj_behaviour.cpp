// The enemy's behaviour loop: its timers every frame, its choice of goal, its walk to the
// statue, its attacks and the recovery after each, and the knock-back, pull and stun the
// player's powers inflict.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "engine/time/tween.h"
#include "engine/ui/canvas.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180;

float upperArcAngle(eng::Rng& random) { return static_cast<float>(random.range(30, 150)) * kDegree; }

eng::Vec3 normalized(eng::Vec3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? v * (1 / l) : eng::Vec3{};
}

bool statueDead(const statueObj* s) { return !s || s->state == statueObj::statueState::death; }

}  // namespace

float enemyObj::attackSpeedFactor() const {
    const float rage = static_cast<float>(bloodMax) * 0.3f > static_cast<float>(bloodNow) ? kuangbaoRatio : 0;
    const float all = gc ? gc->allEnemyAttackSpeedRatio : 0;
    return attackSpeed * (1 + attackSpeedAddRatio + all + rage);
}

void enemyObj::update() {
    if (!gc || !gc->inBattle) return;
    const float dt = deltaTime();
    keepDepth();
    followInterface();
    advanceFreeze();
    AI();
    advanceStatus(dt);
    advanceRegeneration(dt);
    advanceShieldRecovery(dt);
    advanceGrowth(dt);
    advanceBombFuse();
    advanceRepeatedSummon(dt);
    advanceAura(dt);
    advanceRiderRebirth(dt);
    advanceSummonTimer(dt);
    advanceRiderTalk(dt);
}

// Lower on the field is nearer the viewer. The world pass sorts by order, not by z, so the
// rig's group gets an order from the height too; the statue's seat uses the same rule.
void enemyObj::keepDepth() {
    const eng::Vec3 p = node().position();
    settleOrder();
    node().setPosition({p.x, p.y, node().localPosition().y * 0.01f});
    if (auto* group = depthGroup_.in(node()))
        group->sortingOrder = kDepthOrderBase - static_cast<int>(std::lround(p.y * kDepthOrderPerUnit));
}

namespace {

// Where the field's marks must stay below, from the interface's centre: the top bar's lower
// edge (the canvas's top when there is none).
float ceilingOfMarks(const gameControl& gc, const eng::Node& parent) {
    const eng::Canvas* canvas = parent.getComponentInParent<eng::Canvas>();
    if (!canvas) return eng::Canvas::kReferenceHeight / 2;
    const float half = canvas->rect().height / 2;
    const eng::Node* ui = gc.UIParent.get();
    const eng::Node* bar = ui ? ui->child("topBar") : nullptr;
    const eng::UiPlacement* at = bar && bar->activeInHierarchy() ? canvas->placementOf(*bar) : nullptr;
    return at ? at->toCanvas.apply({0, at->rect.y}).y - half : half;
}

// How far a mark reaches above and below the point it is placed at.
float reachAbove(const eng::Node& n) {
    return n.hasRect() ? n.rect().size.y * std::abs(n.localScale().y) * (1 - n.rect().pivot.y) : 0;
}

float reachBelow(const eng::Node& n) {
    return n.hasRect() ? n.rect().size.y * std::abs(n.localScale().y) * n.rect().pivot.y : 0;
}

}  // namespace

// A huge boss's bar and name would float above the screen (waves 10 and 15): both come down
// together, under the top bar, so the fight's course stays in sight; never below the feet.
void enemyObj::keepMarksOnScreen() {
    eng::Node* bar = bloodBar.get();
    eng::Node* name = nameNode.get();
    eng::Node* parent = gc ? gc->bloodBarParent.get() : nullptr;
    if (!parent || (!bar && !name)) return;
    const float ceiling = ceilingOfMarks(*gc, *parent);
    float over = 0;
    for (eng::Node* mark : {bar, name})
        if (mark) over = std::max(over, mark->rect().anchoredPosition.y + reachAbove(*mark) - ceiling);
    if (over <= 0) return;
    const float feet = worldToInterface(node(), node().position()).y;
    for (eng::Node* mark : {bar, name}) {
        if (!mark) continue;
        const eng::Vec2 at = mark->rect().anchoredPosition;
        mark->setAnchoredPosition({at.x, std::max(at.y - over, feet + reachBelow(*mark))});
    }
}

void enemyObj::followInterface() {
    auto place = [this](eng::Node* ui, const char* anchor) {
        if (ui) ui->setAnchoredPosition(worldToInterface(node(), anchorOf(node(), anchor)));
    };
    place(bloodBar.get(), "node_blood");
    place(nameNode.get(), "node_name");
    keepMarksOnScreen();
    std::erase_if(bubble, [](const eng::Handle<eng::Node>& b) { return !b; });
    for (const auto& b : bubble) place(b.get(), "node_bubble");
}

void enemyObj::advanceFreeze() {
    if (!gc->weatherNow[1]) {
        standState = false;
        return;
    }
    standState = true;
    statusVisual(coldEffect, "iceWater/IceWater_01");
}

void enemyObj::advanceRegeneration(float dt) {
    if (secondCount <= 0) return;
    secondCount -= dt;
    if (secondCount > 0) return;
    secondCount = 1;
    changeBlood(1, static_cast<int>(autoRecoverRatioPerSecond * static_cast<float>(bloodMax)));
}

void enemyObj::advanceShieldRecovery(float dt) {
    if (shieldTimesNow <= 0) return;
    shieldRecoverCount -= dt;
    if (shieldRecoverCount > 0) return;
    shieldRecoverCount = 1;
    changeBlood(4, 1);
}

void enemyObj::advanceGrowth(float dt) {
    if (changeLargeTime <= 0) return;
    changeLargeCount -= dt;
    if (changeLargeCount > 0) return;
    changeLargeCount = changeLargeTime;
    const eng::Vec3 s = node().localScale();
    node().setLocalScale({s.x + 0.1f, s.y + 0.1f, s.z});
    damageAddRatio += 0.1f;
}

void enemyObj::advanceBombFuse() {
    if (summonType != 2) return;
    boomHairRotate += 5;
    if (eng::Node* fuse = node().find("boomHair(Clone)")) fuse->setLocalRotation(boomHairRotate);
}

// A caller that is down calls nobody, and a capped one waits until one of its calls has fallen:
// a wave whose caller is left alone would otherwise grow without bound.
void enemyObj::advanceRepeatedSummon(float dt) {
    if (summonId < 0 || isDown()) return;
    summonSecondCount -= dt;
    if (summonSecondCount > 0) return;
    summonSecondCount = summonEvery;
    std::erase_if(summoned, [](const eng::Handle<enemyObj>& e) { return !e || e->isDown(); });
    if (summonMost > 0 && static_cast<int>(summoned.size()) >= summonMost) return;
    const float a = upperArcAngle(scene().random());
    const std::size_t before = gc->enemyNow.size();
    gc->setAEnemy(summonId, {17 * std::cos(a), 17 * std::sin(a) - 7.5f, 0});
    if (gc->enemyNow.size() > before) summoned.push_back(gc->enemyNow.back());
}

void enemyObj::advanceRiderTalk(float dt) {
    if (!meta().riderFlag || isDown()) return;
    riderTalkCount -= dt;
    if (riderTalkCount > 0) return;
    riderTalkCount = 12;
    showBubble(tools->getLocalString("riderTalk" + std::to_string(id)));
}

void enemyObj::AI() {
    if (!gc->inBattle) return;
    eng::Rig* rig = _prefabs.get();
    if (standState && !isDown()) {
        if (rig) rig->setSpeed(0);
        return;
    }
    if (rig) rig->setSpeed(_playerState == PlayerState::skill ? attackSpeedFactor() : 1);
    if (meta().aiType == 1) {
        AI1ChangeStateCount -= deltaTime();
        if (AI1ChangeStateCount <= 0) {
            changeForm();
            return;
        }
    }
    for (float& cd : skillCDNow) cd -= deltaTime();
    switch (_playerState) {
        case PlayerState::idle: decideIdle(); break;
        case PlayerState::move: {
            const int ai = meta().aiType;
            if (ai >= 0 && ai != 2 && target && statueDead(target.get()))
                goIdle();
            else
                doMove();
            break;
        }
        case PlayerState::stun: doStun(); break;
        case PlayerState::skill: walkAttackCount += deltaTime(); break;
        default: break;
    }
}

// The element-changing boss comes back in its next form, keeping its wounds.
void enemyObj::changeForm() {
    AI1ChangeStateCount = 10;
    AI1StateNow = AI1StateNow >= 2 ? 0 : AI1StateNow + 1;
    struct Form {
        int id;
        float radius;
        const char* text;
    };
    static constexpr Form kForms[] = {{304, 6, "enemyElementChangeFire"},
                                      {305, 8, "enemyElementChangeElectric"},
                                      {306, 10, "enemyElementChangeIce"}};
    const Form& form = kForms[AI1StateNow];
    const float a = upperArcAngle(scene().random());
    const eng::Vec2 statue = gc->statueNow ? gc->statueNow->node().position().xy() : eng::Vec2{};
    eng::Node* parent = gc->node().child("enemyParent");
    eng::Node* n = parent ? tools->setAObject(tools->loadPrefab("enemyParent"), *parent,
                                              {statue.x + form.radius * std::cos(a), statue.y + form.radius * std::sin(a)})
                          : nullptr;
    if (auto* next = n ? n->getComponent<enemyObj>() : nullptr) {
        next->initPlayer(form.id, gc, 0, nullptr, 0, 0);
        next->changeBlood(5, bloodNow);
        next->AI1StateNow = form.id - 304;
        settleOrder();
        gc->enemyNow.push_back(next->handleAs<enemyObj>());
        next->showBubble(tools->getLocalString(form.text));
    }
    goDie(true, false);
    showBar(false);
    if (eng::Node* name = nameNode.get()) name->setActive(false);
    settleOrder();
    node().setActive(false);
}

void enemyObj::decideIdle() {
    const int ai = meta().aiType;
    if (!target || statueDead(target.get())) {
        if (statueDead(gc->statueNow.get())) {
            goIdle();
            return;
        }
        if (ai < 0) {
            setMovePos({-startPos.x, startPos.y});
            return;
        }
        if (ai == 2) {
            eng::Rng& random = scene().random();
            setMovePos({static_cast<float>(random.range(-8000, 8000)) / 1000,
                        static_cast<float>(random.range(-4000, 4000)) / 1000});
            return;
        }
        target = gc->statueNow;
    } else if ((node().position().xy() - target->node().position().xy()).length() <= atkDistance + 0.1f) {
        if (inView()) {
            castingLoop();
        } else {
            walkIntoView();
        }
        return;
    }
    const eng::Vec2 statue = target->node().position().xy();
    walkOnAttackCircle(statue, bearingFrom(statue));
}

float enemyObj::bearingFrom(eng::Vec2 centre) const {
    const eng::Vec2 me = node().position().xy();
    return std::atan2(me.y - centre.y, me.x - centre.x);
}

void enemyObj::walkOnAttackCircle(eng::Vec2 centre, float bearing) {
    setMovePos({centre.x + atkDistance * std::cos(bearing), centre.y + atkDistance * std::sin(bearing)});
}

statueObj* enemyObj::attackedStatue() const { return target ? target.get() : gc->statueNow.get(); }

void enemyObj::castingLoop() {
    const enemyMeta& m = meta();
    for (std::size_t i = 0; i < m.skillSet.size() && i < skillCDNow.size(); ++i) {
        const enemySkillMeta& skill = tools->enemySkillConfig.at(m.skillSet[i]);
        if (disarmTime > 0 && skill.type == 0) continue;
        walkAttackCount += deltaTime();
        if (skillCDNow[i] > 0) continue;
        castSkill(skill.id, node().position().xy());
        if (!skill.dialog.empty()) showBubble(tools->getLocalString(skill.dialog));
        if (skill.type != 0) {
            skillCDNow[i] = skillCDMax[i];
        } else {
            skillCDNow[i] = skillCDMax[i] / attackSpeedFactor();
            if (huitan && gc->statueNow) beatBack(gc->statueNow->node().position().xy(), 10);
        }
    }
}

void enemyObj::setMovePos(eng::Vec2 _pos) {
    _goalPos = {_pos.x, _pos.y, 0};
    _playerState = PlayerState::move;
    playState("run");
}

void enemyObj::doMove() {
    if (_playerState == PlayerState::death || _playerState == PlayerState::stun || _playerState == PlayerState::dying)
        return;
    const eng::Vec3 p = node().position();
    if ((_goalPos.xy() - p.xy()).length() < 0.1f) {
        if (meta().aiType < 0)
            goDie(true, true);
        else
            goIdle();
        return;
    }
    const eng::Vec3 d = normalized(_goalPos - p);
    const float speed = moveSpeed * (1 + moveSpeedAddRatio - coldRatio) * (standState ? 0.0f : 1.0f);
    settleOrder();
    node().setPosition(p + d * (speed * deltaTime()));
    if (eng::Rig* rig = _prefabs.get()) {
        rig->setFloat("moveSpeed", speed);
        faceTowards(d.x);
    }
}

void enemyObj::setStunTime(float time) {
    _playerState = PlayerState::stun;
    _stunTime += time;
    playState("debuff_stun");
}

void enemyObj::doStun() {
    if (isDown() || _stunTime <= 0) return;
    _stunTime -= deltaTime();
    if (_stunTime > 0) return;
    _stunTime = 0;
    goIdle();
}

void enemyObj::beatBack(eng::Vec2 useCenter, int level) {
    if (summonType != 0) return;
    if (level == 0 && (armorNow > 0 || enemyType > 0)) return;
    const eng::Vec2 me = node().position().xy();
    float theta = std::atan2(me.y - useCenter.y, me.x - useCenter.x);
    float distance = 0;
    switch (level) {
        case 0: distance = 0.3f; break;
        case 1: distance = 2; break;
        case 2: distance = 4; break;
        case 3: distance = 6; break;
        case 10:
            distance = 5;
            theta = upperArcAngle(scene().random());
            break;
        default: break;
    }
    eng::tween::move(node(), {me.x + distance * std::cos(theta), me.y + distance * std::sin(theta), 0}, 0.2f);
}

void enemyObj::attract(eng::Vec2 useCenter) {
    const eng::Vec2 me = node().position().xy();
    const float theta = std::atan2(useCenter.y - me.y, useCenter.x - me.x);
    eng::tween::move(node(), {me.x + 2 * std::cos(theta), me.y + 2 * std::sin(theta), 0}, 0.2f);
}

void enemyObj::doSkill(int /*id*/) {
    if (_playerState == PlayerState::death || _playerState == PlayerState::stun || _playerState == PlayerState::dying)
        return;
    _playerState = PlayerState::skill;
}

void enemyObj::goIdle() {
    playState("idle");
    _playerState = PlayerState::idle;
}

// Rigs look left at scale x = 1.
void enemyObj::faceTowards(float dx) {
    eng::Rig* rig = _prefabs.get();
    if (!rig || dx == 0) return;
    rig->node().setLocalScale({dx > 0 ? -1.0f : 1.0f, 1, 1});
}

void enemyObj::playState(const char* state) {
    if (eng::Rig* rig = _prefabs.get()) rig->play(state);
}

eng::Routine enemyObj::recovery(int skillType) {
    co_await eng::wait(skillType == 0 ? 1 / attackSpeedFactor() : 1.0f);
    if (skillType == 0 && attackBlink && gc->statueNow) {
        const float a = upperArcAngle(scene().random());
        const eng::Vec2 statue = gc->statueNow->node().position().xy();
        settleOrder();
        node().setPosition({statue.x + 8 * std::cos(a), statue.y + 8 * std::sin(a), 0});
        faceTowards(_goalPos.x - node().position().x);
    }
    if (_playerState == PlayerState::death || _playerState == PlayerState::stun || _playerState == PlayerState::dying)
        co_return;
    _playerState = PlayerState::idle;
    if (huitan || enemyType == 0 || walkAttackCount < 4) co_return;
    reposition();
}

// Whether the unit stands where the player can hit it, worked out now rather than read from
// the last re-sort (which only runs when something is shot, hit, spawned or killed).
bool enemyObj::inView() const {
    return !scene().service<eng::Camera>() || gc->onScreenAt(node().position());
}

// A unit knocked or pulled below the statue stops on the low part of its attack circle, which
// lies below the screen's bottom edge for the longer reaches. Hits never land off screen, so it
// would attack untouchable for ever and its wave could never end: it walks on along its circle,
// 15 degrees at a time toward straight above the statue, until it stands in view.
void enemyObj::walkIntoView() {
    const statueObj* statue = attackedStatue();
    if (!statue) return;
    const eng::Vec2 t = statue->node().position().xy();
    const float theta = bearingFrom(t);
    walkOnAttackCircle(t, std::cos(theta) >= 0 ? theta + 15 * kDegree : theta - 15 * kDegree);
}

// Ranked units shift along their attack circle now and then, so a boss is not a still target.
void enemyObj::reposition() {
    walkAttackCount = 0;
    const statueObj* statue = attackedStatue();
    if (!statue) return;
    const eng::Vec2 t = statue->node().position().xy();
    const float theta = bearingFrom(t);
    const float up = theta + 15 * kDegree, down = theta - 15 * kDegree;
    float chosen;
    if (up > 150 * kDegree)
        chosen = down;
    else if (down < 15 * kDegree)
        chosen = up;
    else
        chosen = scene().random().range(0, 100) < 50 ? up : down;
    walkOnAttackCircle(t, chosen);
}

}  // namespace game
