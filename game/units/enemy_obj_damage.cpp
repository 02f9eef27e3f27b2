// The enemy's hit points, armour and shield charges, its death and its second chances: death
// flags that bring the bearer back, the boss's four flags, bombs left behind, and riders who
// revive each other until all of them are down at once.
#include <algorithm>
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "engine/time/tween.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/enemy_obj.h"
#include "game/units/hit_feedback.h"

namespace game {

namespace {

// Out of play: far from every camera, collider and area.
constexpr eng::Vec3 kParked{10000, 10000, 0};

void setWidth(eng::Node* n, float width) {
    if (!n) return;
    eng::RectLayout r = n->rect();
    r.size.x = width;
    n->setRect(r);
}

float widthOf(const eng::Node* n) {
    return n ? n->rect().size.x : 0;
}

float share(int now, int max) {
    return max > 0 ? static_cast<float>(now) / static_cast<float>(max) : 0;
}

// A hit that takes this share of the health or more knocks the figure back.
constexpr float kHeavyHitShare = 0.25f;

// One sound per kind of hit: flesh by its element (0 fire, 1 lightning, 2 ice), and anything
// stopped by armour, a shield charge or an immunity.
const char* hitSound(int element, int healthLost) {
    if (healthLost <= 0) return "hitGuard";
    switch (element) {
        case 0:
            return "hitFire";
        case 1:
            return "hitShock";
        case 2:
            return "hitIce";
        default:
            return "hitBlow";
    }
}

}  // namespace

void enemyObj::changeBlood(int type, int num, int element, bool shock) {
    if (isDown()) return;
    switch (type) {
        case 0:
            if (activeState && onScreen()) {
                const int lost = takeHit(num, element);
                bloodNow -= lost;
                feelHit(element, lost);
            }
            break;
        case 1:
            bloodNow = std::min(bloodMax, bloodNow + num);
            break;
        case 2:
            bloodMax = bloodNow = num;
            break;
        case 3:
            armorNow = armorMax;
            break;
        case 4:
            shieldTimesNow = std::min(shieldTimesMax, shieldTimesNow + num);
            break;
        case 5:
            bloodNow = num;
            break;
        default:
            break;
    }
    refreshBar();
    if (bloodNow < 1) {
        bloodNow = 0;
        if (riderUnDeadTime <= 0 || !meta().riderFlag)
            goDie(false, true);
        else
            riderGoesDown();
    }
    if (type == 0 && shockDamage >= 1 && shock) {
        if (eng::Node* spark = tools->setAObject(tools->loadPrefab("electric/Electric_01"), node(),
                                                 node().position().xy()))
            startRoutine(destroyAfter(spark->handle(), 0.5f));
        const float ratio = 1 + gc->elementDamageRatio[1] + gc->allDamageRatio;
        changeBlood(0, static_cast<int>(ratio * static_cast<float>(shockDamage)), -1, false);
    }
}

// Hit points a hit takes after shields, armour and immunities.
int enemyObj::takeHit(int num, int element) {
    int dmg = static_cast<int>((1 + breakArmorRatio - damageReduceRatio) * static_cast<float>(num));
    if (element >= 0 && element < 3 && immuneElementDamage[static_cast<std::size_t>(element)])
        dmg = 0;
    if (dmg >= 1 && shieldTimesNow >= 1) {
        if (element >= 0 && helmetElementShield) return 0;
        shieldTimesNow -= 1;
        if (shieldTimesNow == 0) {
            if (eng::Node* shield = bloodBar ? bloodBar->child("shield") : nullptr)
                shield->setActive(false);
            takeOffPart("hair", 1);  // the helmet
        }
        return 0;
    }
    if (armorNow > 0) {
        armorNow -= element < 0 ? dmg : static_cast<int>(static_cast<float>(dmg) * 0.5f);
        dmg = 0;
        if (armorNow < 0) {
            takeOffPart("weapon", 1);  // the shield
            dmg = -armorNow;
            armorNow = 0;
        }
    }
    return dmg;
}

void enemyObj::feelHit(int element, int healthLost) {
    hitFeedback& feedback = hitFeedback::of(node());
    feedback.flash();
    if (healthLost > 0 && static_cast<float>(healthLost) >= kHeavyHitShare * static_cast<float>(bloodMax)) {
        // Pushed away from the statue, where the player's powers come from.
        const eng::Vec2 from = gc->statueNow ? gc->statueNow->node().position().xy() : eng::Vec2{};
        feedback.knock(node().position().xy() - from);
    }
    tools->playAudio(hitSound(element, healthLost));
}

// A flag or a bomb has no helmet or shield to lose: only a figure that has the piece loses it.
void enemyObj::takeOffPart(const char* list, std::size_t index) {
    eng::Rig* rig = node().getComponentInChildren<eng::Rig>(true);
    if (rig && rig->partList(list).size() > index) rig->setPartSprite(list, index, "");
}

void enemyObj::refreshBar() {
    eng::Node* bar = bloodBar.get();
    if (!bar) return;
    const float width = widthOf(bar);
    if (shieldTimesNow > 0)
        if (eng::Node* shield = bar->child("shield"))
            setWidth(shield->child("shieldProgress"),
                     widthOf(shield) * share(shieldTimesNow, shieldTimesMax));
    if (eng::Node* armor = bar->child("armor")) {
        armor->setActive(armorNow >= 1);
        if (armorNow >= 1) setWidth(armor, width * share(armorNow, armorMax));
    }
    if (bloodNow < bloodMax || armorNow < armorMax || shieldTimesNow < shieldTimesMax)
        bar->setActive(true);
    setWidth(bar->child("progress"), width * share(bloodNow, bloodMax));
}

// A rider falls while another stands; when none stands, all of them fall together.
void enemyObj::riderGoesDown() {
    enemyObj* standing = nullptr;
    for (const auto& e : gc->enemiesNow())
        if (e && e.get() != this && e->meta().riderFlag && e->_playerState != PlayerState::dying &&
            e->id != id) {
            standing = e.get();
            break;
        }
    if (!standing) {
        std::vector<eng::Handle<enemyObj>> riders;
        for (const auto& e : gc->enemiesNow())
            if (e && e->meta().riderFlag) riders.push_back(e);
        if (std::none_of(riders.begin(), riders.end(),
                         [this](const auto& r) { return r.get() == this; }))
            riders.push_back(handleAs<enemyObj>());
        for (const auto& r : riders)
            if (r) r->goDie(false, true);
        return;
    }
    if (eng::Node* energy = bloodBar ? bloodBar->child("energyBar") : nullptr)
        energy->setActive(true);
    _playerState = PlayerState::dying;
    riderUnDeadCount = riderUnDeadTime;
    playState("death");
    if (eng::Rig* rig = _prefabs.get()) rig->setCircleVisible(false);
    setColliderEnabled(false);
    showBubble(tools->getLocalString("riderDying"));
}

void enemyObj::settleOrder() {
    if (gc) gc->settleEnemyOrder();
}

bool enemyObj::onScreen() {
    settleOrder();
    return inScreen;
}

void enemyObj::destroyed() {
    settleOrder();
    // Its bar and name live under the interface's bar parent, not under the unit: they go
    // with it (an endless wave of thousands of kills kept them all, hidden, until its end).
    if (eng::Node* bar = bloodBar.get()) scene().destroy(*bar);
    if (eng::Node* name = nameNode.get()) scene().destroy(*name);
}

void enemyObj::goDie(bool natualDie, bool selfKill) {
    if (commonDieFlagId != 0 && !haveFlaged && selfKill) {
        plantCommonFlag();
        return;
    }
    if (superDieFlagId != 0 && selfKill) {
        raiseSuperFlags();
        return;
    }
    realDeath(natualDie, selfKill);
}

enemyObj* enemyObj::summon(int enemyId, int kind, float ratio, float time, eng::Vec2 at) {
    eng::Node* parent = gc->node().child("enemyParent");
    eng::Node* n =
        parent ? tools->setAObject(tools->loadPrefab("enemyParent"), *parent, at) : nullptr;
    auto* unit = n ? n->getComponent<enemyObj>() : nullptr;
    if (!unit) return nullptr;
    unit->initPlayer(enemyId, gc, kind, this, ratio, time);
    settleOrder();
    gc->enemyNow.push_back(unit->handleAs<enemyObj>());
    return unit;
}

void enemyObj::plantCommonFlag() {
    haveFlaged = true;
    takeOffPart("back", 0);  // the flag it carried is the one it plants
    showBar(false);
    if (eng::Node* name = nameNode.get()) name->setActive(false);
    _playerState = PlayerState::dying;
    summon(commonDieFlagId, 1, 0.3f, 5, node().position().xy());
    settleOrder();
    node().setPosition(kParked);
}

void enemyObj::raiseSuperFlags() {
    showBar(false);
    if (eng::Node* name = nameNode.get()) name->setActive(false);
    _playerState = PlayerState::dying;
    if (haveFlaged) {
        for (const auto& flag : superFlag) {
            if (!flag || flag->isDown()) continue;
            settleOrder();
            flag->node().setActive(true);
            flag->showBar(true);
            flag->summonTimeCount = flag->summonTime;
        }
    } else {
        haveFlaged = true;
        for (std::size_t i = 0; i < superFlag.size(); ++i) {
            const float a = (static_cast<float>(i) * 90 + 45) * eng::kDegToRad;
            enemyObj* flag =
                summon(superDieFlagId, 3, 0.2f, 10, {6 * std::cos(a), 3 * std::sin(a) - 1});
            superFlag[i] = flag ? flag->handleAs<enemyObj>() : eng::Handle<enemyObj>{};
        }
    }
    settleOrder();
    node().setPosition(kParked);
}

// A boss that dies for good, however it died, takes the flags it still has with it: hidden
// or standing, they would keep its wave open with no one to bring back.
void enemyObj::lowerSuperFlags() {
    for (const auto& flag : superFlag)
        if (flag && !flag->isDown()) flag->goDie(true, false);
}

void enemyObj::realDeath(bool natualDie, bool selfKill) {
    if (isDead()) return;
    riderUnDeadTime = 0;
    settleOrder();
    _playerState = PlayerState::death;
    playState("death");
    setColliderEnabled(false);
    lowerSuperFlags();
    // One waiting out of play for its flag falls with it in a kill-all: no bomb out there, where
    // nothing could reach it and its wave would wait for its fuse.
    const bool outOfPlay = node().position().xy() == kParked.xy();
    if (boomHairId != 0 && selfKill && !outOfPlay) {
        const float fuse = enemyType <= 1 ? 5.0f : enemyType == 2 ? 8.0f : 0.0f;
        summon(boomHairId, 2, 0.3f, fuse, node().position().xy());
    }
    if (enemyType == 3 && selfKill) gc->killAllEnemy(true, true);
    // The end screen's kills: soldiers and bombs that were struck down, not those that ended by
    // themselves, and not the flags (their bearer's own fall counts it).
    if (!natualDie && (summonType == 0 || summonType == 2)) ++gc->runKills;
    if (enemyType == 4) {
        gc->gameEnd(true, &node());
        showBar(false);
        if (eng::Node* name = nameNode.get()) name->setActive(false);
        return;
    }
    bool endState = false;
    enemyObj* bearer = summoner.get();
    if (summonType == 1) {
        if (!natualDie) {
            // The bearer waits out of play; it falls where its flag stood, and what it leaves
            // behind (a bomb) is left there, on the field.
            if (bearer) {
                settleOrder();
                bearer->node().setPosition(node().position());
                bearer->goDie(false, selfKill);
            }
            gc->enemyReSort();
            endState = gc->enemiesNow().empty();
        }
    } else if (summonType == 3) {
        if (!natualDie && bearer &&
            std::none_of(bearer->superFlag.begin(), bearer->superFlag.end(),
                         [](const eng::Handle<enemyObj>& f) { return f && !f->isDown(); })) {
            bearer->superDieFlagId = 0;
            settleOrder();
            bearer->node().setPosition(node().position());  // the last flag's place, as above
            bearer->goDie(false, selfKill);
            gc->enemyReSort();
            endState = gc->enemiesNow().empty();
        }
    } else {
        gc->enemyReSort();
        endState = gc->enemiesNow().empty() && !(natualDie && meta().aiType == 1);
        gc->addKillCount(selfKill);
    }
    showBar(false);
    if (eng::Node* name = nameNode.get()) name->setActive(false);
    startRoutine(deathRoutine(natualDie, endState));
    if (!natualDie && selfKill) reportAchievements();
}

void enemyObj::reportAchievements() {
    startControl* home = gc->sc;
    if (!home) return;
    if (id >= 0 && id <= 2) home->checkAchieve(3, {id, 1});
    if (id >= 300 && id <= 303) home->checkAchieve(0, {id - 300});
    if (id >= 304 && id <= 306) home->checkAchieve(0, {4});
    if (id >= 307 && id <= 310) home->checkAchieve(0, {5});
    if (enemyType == 1) home->checkAchieve(3, {3, 1});
    if (enemyType == 2) home->checkAchieve(3, {4, 1});
    if (meta().aiType < 0) home->checkAchieve(3, {5, 1});
}

eng::Routine enemyObj::deathRoutine(bool natualDie, bool endState) {
    if (summonType == 0 || summonType == 2) co_await eng::wait(1);
    if (meta().aiType < 0 && !natualDie) passerByReward();
    for (auto* rig : node().getComponentsInChildren<eng::Rig>(true))
        eng::tween::fade(*rig, 0, 0.5f);
    for (auto* sprite : node().getComponentsInChildren<eng::SpriteRenderer>(true))
        eng::tween::fade(*sprite, 0, 0.5f);
    co_await eng::wait(0.5f);
    settleOrder();
    node().setActive(false);
    if (endState) {
        if (!gc->haveSetFinal && gc->inBattle)
            gc->setAWave();
        else
            gc->endWave();
    }
    // Gone for good: an endless run kills thousands, and nothing comes back from here.
    scene().destroy(node());
}

// A passer-by killed on its way pays its reward once its parting words are read.
void enemyObj::passerByReward() {
    startControl* home = gc->sc;
    const int ai = meta().aiType;
    const std::string who = std::to_string(-ai + 99);
    // The talk may outlast the battle: its reward then has no one to go to.
    eng::Handle<gameControl> battle = gc->handleAs<gameControl>();
    Tools* hub = tools;
    tools->changePause(1);
    auto reward = [battle, hub, ai] {
        hub->changePause(-1);
        if (!battle) return;
        switch (ai) {
            case -1:
                battle->setChooseSkillNode(4, {});
                break;
            case -2:
                if (battle->statueNow) battle->statueNow->changeBlood(3, 50, nullptr);
                break;
            case -3:
                battle->setChooseSkillNode(6, {});
                break;
            case -4:
                battle->getExp(50, true);
                break;
            case -5:
                battle->changeCoin(1, 50);
                break;
            case -6:
                battle->setChooseSkillNode(0, {});
                break;
            case -7:
                battle->setChooseWeatherNode({});
                break;
            default:
                break;
        }
    };
    if (home)
        home->showTalkNode("", tools->getLocalString("npcName" + who),
                           tools->getLocalString("npcDieTalk" + who), true, reward);
    else
        reward();
}

void enemyObj::advanceRiderRebirth(float dt) {
    if (riderUnDeadTime <= 0 || _playerState != PlayerState::dying) return;
    riderUnDeadCount -= dt;
    if (eng::Node* energy = bloodBar ? bloodBar->child("energyBar") : nullptr)
        setWidth(energy->child("progress"),
                 widthOf(energy) * std::max(riderUnDeadCount, 0.0f) / riderUnDeadTime);
    if (riderUnDeadCount >= 0) return;
    riderUnDeadCount = 0;
    _playerState = PlayerState::idle;
    playState("idle");
    if (eng::Rig* rig = _prefabs.get()) rig->setCircleVisible(true);
    changeBlood(1, bloodMax / 2);
    setColliderEnabled(true);
    if (eng::Node* energy = bloodBar ? bloodBar->child("energyBar") : nullptr)
        energy->setActive(false);
    showBubble(tools->getLocalString("riderReborn"));
}

void enemyObj::advanceSummonTimer(float dt) {
    if (summonTimeCount <= 0 || isDead()) return;
    summonTimeCount -= dt;
    if (eng::Node* energy = bloodBar ? bloodBar->child("energyBar") : nullptr)
        setWidth(energy->child("progress"),
                 widthOf(energy) * std::max(summonTimeCount, 0.0f) / summonTime);
    if (summonTimeCount > 0) return;
    enemyObj* bearer = summoner.get();
    switch (summonType) {
        case 1:
            if (bearer) {
                bearer->showBar(true);
                bearer->_playerState = PlayerState::idle;
                bearer->changeBlood(1,
                                    static_cast<int>(static_cast<float>(bearer->bloodMax) * 0.5f));
                settleOrder();
                bearer->node().setPosition(node().position());
            }
            goDie(true, true);
            break;
        case 3:
            settleOrder();
            node().setActive(false);
            showBar(false);
            if (bearer) {
                bearer->showBar(true);
                bearer->_playerState = PlayerState::idle;
                bearer->changeBlood(5,
                                    static_cast<int>(static_cast<float>(bearer->bloodMax) * 0.5f));
                settleOrder();
                bearer->node().setPosition({0, 0, 0});
            }
            break;
        case 2:
            if (!meta().skillSet.empty())
                castSkill(meta().skillSet.front(), node().position().xy());
            goDie(true, true);
            break;
        default:
            break;
    }
}

void enemyObj::setColliderEnabled(bool enabled) {
    for (auto* collider : node().getComponents<eng::Collider>()) collider->setEnabled(enabled);
}

eng::Routine enemyObj::destroyAfter(eng::Handle<eng::Node> n, float seconds) {
    co_await eng::wait(seconds);
    if (n) n->scene()->destroy(*n);
}

}  // namespace game
