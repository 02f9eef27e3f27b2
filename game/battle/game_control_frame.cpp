// The battle's frame: every battle-wide timer, in a fixed order, while a wave is fought.
#include <algorithm>

#include "engine/platform/input.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/scene.h"
#include "engine/ui/image.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

// The reward enemies, the passers-by 800..806; 801 never comes.
constexpr int kFirstPasser = 800, kLastPasser = 806, kNeverPasser = 801, kMentorPasser = 802;

// An empty pack counts as being at the top. Levels start at 0 in getASkill, so 2 is reached with
// the second upgrade.
bool everySkillAtTop(const std::vector<std::array<int, 2>>& pack) {
    return std::all_of(pack.begin(), pack.end(), [](const auto& e) { return e[1] >= 2; });
}

}  // namespace

// Nothing advances outside a wave. The check for a cleared field comes last, so it sees what
// spawning, strikes and timers did in this frame.
void gameControl::update() {
    if (!inBattle) return;
    const float dt = scene().clock().deltaTime();
    advanceSpawning(dt);
    // 400 per second before the bonuses: a frame of 0.02 seconds asks for 8.
    changeAttackEnergy(1, dt * 400);
    advanceStatueImmunity(dt);
    advanceAngel(dt);
    advanceChallengeTimer(dt);
    advanceRewardEnemies(dt);
    advanceWeathers(dt);
    placeAttackMarker();
    advanceGuideAttacks(dt);
    advanceHandSkillEnergy(dt);
    endWaveOnceTheFieldIsClear();
}

// Runs while the wave still has something to send; the next group comes in the frame the countdown
// reaches zero.
void gameControl::advanceSpawning(float dt) {
    if (shuaNumCount <= 0) return;
    shuaTimeCount -= dt;
    if (shuaTimeCount <= 0) setAWave();
}

// The last soldier of a wave usually ends it as its death plays out. But it may fall while the
// battle stands still (a choice open, the revival offered), or by a way that leaves no one to end
// it: then the wave ends here, once nothing more is to come and nothing is left on the field.
void gameControl::endWaveOnceTheFieldIsClear() {
    // inBattle is tested again because an earlier step of the same frame may have ended the
    // battle.
    if (!inBattle || shuaNumCount > 0 || !haveSetFinal) return;
    // Handles to enemies already gone and enemies marked dead do not hold the wave open.
    if (std::any_of(enemyNow.begin(), enemyNow.end(), [](const auto& e) { return e && !e->isDead(); })) return;
    // Second check, on the nodes themselves: a dead enemy's node stays active while its death
    // plays, and the wave waits for that.
    if (const eng::Node* parent = node().child("enemyParent"))
        for (const auto& unit : parent->children())
            if (unit->activeSelf() && !unit->destroyPending()) return;  // a death still playing out
    endWave();
}

// Zero or less means no immunity, so the tint is taken back once, in the frame the time runs out.
void gameControl::advanceStatueImmunity(float dt) {
    if (statueImmuneArmorTime <= 0) return;
    statueImmuneArmorTime -= dt;
    if (statueImmuneArmorTime > 0) return;
    statueImmuneArmorTime = 0;
    // Take back the tint the invulnerability gave the statue.
    if (statueNow)
        if (auto* sprite = statueNow->node().getComponentInChildren<eng::SpriteRenderer>(true))
            sprite->color = {1, 1, 1, 1};
}

// A cooldown of 0 switches the angel off, which is how endRace stops it. Otherwise it strikes each
// time the count runs out, and the full cooldown starts again.
void gameControl::advanceAngel(float dt) {
    if (npcKillSkillCD <= 0) return;
    npcKillSkillCount -= dt;
    if (npcKillSkillCount > 0) return;
    npcKillSkillCount = npcKillSkillCD;
    // angelStrike picks from the sorted list, so the list has to be fresh.
    enemyReSort();
    // challengeKind() falls back to 0 past the end of the list, and 0 is a real strike. This check
    // keeps the angel from throwing light balls in blocks that have no challenge.
    if (static_cast<std::size_t>(waveNum / 5) < challenge.size()) angelStrike(challengeKind());
}

// Five waves share one entry: waves 10 to 14 read challenge[2].
int gameControl::challengeKind() const {
    const std::size_t block = static_cast<std::size_t>(waveNum / 5);
    return block < challenge.size() ? challenge[block] : 0;
}

// One strike for each challenge kind; an unknown kind does nothing. The kills skip countDamage and
// call goDie directly.
void gameControl::angelStrike(int kind) {
    eng::Rng& random = scene().random();
    auto killTouched = [](eng::Node& unit) {
        if (auto* e = unit.getComponent<enemyObj>()) e->goDie(false, false);
    };
    switch (kind) {
        case 0: {
            // A ball of light toward the nearest enemy, or the statue when the field is empty.
            tools->playAudio("lightBall");
            enemyObj* first = listedEnemy(0);
            eng::Node* aim = first ? &first->node() : statueNow ? &statueNow->node() : nullptr;
            if (aim) angelLightBall(*aim);
            break;
        }
        case 1:
            if (listedEnemyCount() == 0) break;
            tools->playAudio("electricHit");
            if (enemyObj* e = listedEnemy(static_cast<std::size_t>(random.range(0, static_cast<int>(listedEnemyCount()))))) {
                // The position is read before the kill, as the effect is placed where the enemy
                // stood.
                const eng::Vec2 at = e->node().position().xy();
                e->goDie(false, false);
                placeEffect("electric/Electric_15", at, 3, 0.5f);
            }
            break;
        case 2: {
            // Whole hundredths: a roll of 350 is 3.5, so x stays within 8 of the centre and y
            // between -2 and 4.99.
            const float x = static_cast<float>(random.range(-800, 800)) / 100;
            const float y = static_cast<float>(random.range(-200, 500)) / 100;
            // The zone and the fire effect are separate objects; they share centre, factor 4 and 5
            // seconds, so a change to one has to be made to the other.
            areaEffect(-1, 1, {x, y}, 1, 0, 4, 5, 0.5f, killTouched);
            placeEffect("fire/Fire_19", {x, y}, 4, 5);
            break;
        }
        case 3:
            killAllEnemy(false, false);
            break;
        default:
            break;
    }
}

// Counts down the running challenge and shows the rest on the gauge. Once at zero it returns at
// the top, so the ending below happens once per challenge.
void gameControl::advanceChallengeTimer(float dt) {
    if (challengeTimeCount <= 0) return;
    challengeTimeCount -= dt;
    if (eng::Node* n = timeCountNode.get())
        if (auto* image = n->getComponent<eng::Image>(); image && challengeTime > 0)
            image->fillAmount = std::max(0.0f, challengeTimeCount / challengeTime);
    if (challengeTimeCount > 0) return;

    // The order decides: a story's final wave is taken first whatever its number, then waves such
    // as 7 or 12, whose remainder by 5 is 2; the rest are races against the angel.
    if (isStoryFinalWave()) {
        // The survival time is over: everything dies, the final boss included.
        killAllEnemy(true, true);
    } else if (waveNum % 5 == 2) {
        // The kill mission ran out.
        closeKillMission();
        tools->showSmallTips(tools->getLocalString("extraMissionFail"));
    } else {
        endRace(challengeKind(), {});
    }
}

// Compares the kills of both sides, shows the angel's talk and sets the battle back to normal. The
// pause taken here is given back when the talk closes.
void gameControl::endRace(int kind, noFactorCall after) {
    tools->changePause(1);
    Tools* hub = tools;
    static constexpr int kChoiceByKind[] = {2, 3, 1, 0};
    // Which choice a won race offers: kind 0 gives 2, kind 1 gives 3, kind 2 gives 1, kind 3 and
    // unknown kinds give 0.
    const int choice = kind >= 0 && kind < 4 ? kChoiceByKind[kind] : 0;
    eng::Handle<gameControl> self = handleAs<gameControl>();
    // The pause is released through hub even if the battle is gone by then; the choice needs the
    // battle and is skipped without it.
    auto rewarded = [hub, self, choice, after] {
        hub->changePause(-1);
        if (self) self->setChooseSkillNode(choice, after);
    };
    std::string key;
    startControl::noFactorCall closing;
    // A tie earns the choice as a win does, but achievement 6 needs strictly more kills than the
    // angel.
    if (selfKillNum == npcKillNum) {
        key = "angelDrawTalk";
        closing = rewarded;
    } else if (selfKillNum > npcKillNum) {
        if (sc) sc->checkAchieve(6, {kind, selfKillNum});
        key = "angelWinTalk";
        closing = rewarded;
    } else {
        key = "angelLoseTalk";
        // A lost race offers no choice, so after runs directly, if there is one.
        closing = [hub, after] {
            hub->changePause(-1);
            if (after) after();
        };
    }
    const std::string k = std::to_string(kind);
    if (sc) sc->showTalkNode("angel" + k, tools->getLocalString("angelName" + k), tools->getLocalString(key), true, closing);
    else closing();

    // Zeroes the values advanceAngel and advanceChallengeTimer test first, which stops both.
    npcKillSkillCD = 0;
    challengeTime = challengeTimeCount = 0;
    for (auto* n : {timeCountNode.get(), selfKillCountNode.get(), npcKillCountNode.get()})
        if (n) n->setActive(false);
    for (auto* n : {statueSkillButtonParent.get(), handSkillButtonParent.get()})
        if (n) n->setActive(true);
    // Allowing the common attack again also ends the halving of its base damage in countDamage.
    canStatueSkill = canHandSkill = canCommonAttack = true;
}

// Sends one passer-by every 30 seconds while any are left to come.
void gameControl::advanceRewardEnemies(float dt) {
    if (rewardEnemyNum < 1) return;
    rewardEnemyTimeCount -= dt;
    if (rewardEnemyTimeCount > 0) return;
    rewardEnemyTimeCount = 30;
    rewardEnemyNum -= 1;
    eng::Rng& random = scene().random();
    const int side = random.range(0, 100);
    const int height = random.range(-300, 300);
    // The mentor only comes while some skill can still be raised.
    const bool nothingToTeach =
        everySkillAtTop(statueSkillPack) && everySkillAtTop(handSkillPack) && everySkillAtTop(blessSkillPack);
    // Starts on the id that never comes, so the loop draws at least once. It is sure to end, since
    // 800 and 803 to 806 are accepted in every case.
    int id = kNeverPasser;
    while (id == kNeverPasser || (id == kMentorPasser && nothingToTeach)) id = random.range(kFirstPasser, kLastPasser + 1);
    // Enters from the left or right with equal chance, at a height from -3 to 2.99.
    setAEnemy(id, {side < 50 ? -12.0f : 12.0f, static_cast<float>(height) / 100, 0});
}

// Returns the effect's node, or null if it could not be made. The node is destroyed after the
// given seconds, so callers must not keep the pointer beyond that.
eng::Node* gameControl::placeEffect(const char* gfx, eng::Vec2 at, float scale, float seconds) {
    eng::Node* bullets = bulletParent();
    eng::Node* n = bullets ? tools->setAObject(tools->loadPrefab(gfx), *bullets, at) : nullptr;
    if (!n) return nullptr;
    if (scale != 1) n->setLocalScale({scale, scale, 0});
    eng::Handle<eng::Node> handle = n->handle();
    setMainCoroutine(seconds, [handle] {
        if (handle) handle->scene()->destroy(*handle);
    });
    return n;
}

void gameControl::placeAttackMarker() {
    eng::Node* marker = commonAttackWarningNode.get();
    if (!marker) return;
    // The bonuses add up before they multiply: a factor of 2 with bonuses of 0.25 and 0.25 gives
    // 3. The size is set before the checks below, so it stays right even when the aim cannot be
    // worked out.
    const float size = tools->selfSkillConfig.at(0).areaFactor * (1 + attackAreaAddRatio + areaRatio + talentBonus(9));
    marker->setLocalScale({size, size, 0});
    eng::Node* knob = rockerNode.get();
    eng::Node* pad = knob ? knob->parent() : nullptr;
    const auto* input = scene().service<eng::Input>();
    const auto* camera = scene().service<eng::Camera>();
    if (!knob || !pad || !input || !camera || !pad->hasRect()) return;
    // The stick covers the whole screen: its centre aims at the screen's centre. A knob at
    // rest (let go) leaves the aim where the thumb last put it.
    const eng::Vec2 screen = input->screenSize();
    const eng::Vec2 k = knob->rect().anchoredPosition;
    const eng::Vec2 padSize = pad->rect().size;
    // A pad without a size would mean dividing by zero; the marker keeps its place instead.
    if (padSize.x <= 0 || padSize.y <= 0) return;
    // The offset is stored as a share of the pad: a knob 50 right of centre on a pad 200 wide
    // gives 0.25, which aims at 0.75 of the screen's width, 960 of 1280.
    if (k != eng::Vec2{}) stickAim_ = {k.x / padSize.x, k.y / padSize.y};
    const eng::Vec3 at{screen.x * (0.5f + stickAim_.x), screen.y * (0.5f + stickAim_.y), 10};
    const eng::Vec3 world = camera->screenToWorld(at, screen);
    marker->setPosition({world.x, world.y, 0});
}

// While the guide is at step 0, a common attack is made for the player once a second on a random
// enemy.
void gameControl::advanceGuideAttacks(float dt) {
    if (!sc || sc->guideStep != 0) return;
    guideAttackCount -= dt;
    if (guideAttackCount > 0) return;
    // Reset before the list is checked, so an empty field is looked at again a second later, not
    // every frame.
    guideAttackCount = 1;
    enemyReSort();
    if (listedEnemyCount() == 0) return;
    const auto pick = static_cast<std::size_t>(scene().random().range(0, static_cast<int>(listedEnemyCount())));
    if (enemyObj* e = listedEnemy(pick)) useCommonAttack(e->node().position().xy());
}

void gameControl::advanceHandSkillEnergy(float dt) {
    // A charge of 1000 takes energyRecoverTime seconds before any recovery bonus: with 20 seconds,
    // a frame of 0.02 adds 1. changeSkillTimes applies the bonus and the cap.
    for (std::size_t i = 0; i < handSkillEnergyNow.size(); ++i)
        changeSkillTimes(static_cast<int>(i), dt * 1000 / energyRecoverTime);
}

// May be null if the battle node has no such child; the users in these files check for that before
// placing anything.
eng::Node* gameControl::bulletParent() const { return node().child("bulletParent"); }

}  // namespace game
