// Coins, rings, the run's experience, and the kill counters of missions and races.
#include "engine/scene/scene.h"
#include "engine/time/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "game/battle/game_control.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

void showNumber(const eng::Handle<eng::Label>& label, int n) {
    if (eng::Label* l = label.get()) l->setText(std::to_string(n));
}

void showCount(const eng::Handle<eng::Node>& node, int n) {
    if (eng::Node* nd = node.get())
        if (auto* label = nd->getComponentInChildren<eng::Label>(true)) label->setText(std::to_string(n));
}

}  // namespace

// True means a price was paid, which only type 0 can report; false after earning or setting is not
// a failure.
bool gameControl::changeCoin(int type, int num) {
    switch (type) {
        case 2:
            coinNum = num;
            showNumber(coinNumText, coinNum);
            return false;
        case 1: {
            // Bonuses add up before they multiply, and the result is cut: 0.25 from buffs with no
            // talent turns 100 into 125.
            const int earned = static_cast<int>((1 + coinGetRatio + talentBonus(4)) * static_cast<float>(num));
            coinNum += earned;
            // Counts income alone; spending and setting leave it untouched.
            runCoins += earned;
            eng::Handle<eng::Label> label = coinNumText;
            eng::Handle<gameControl> self = handleAs<gameControl>();
            // The label waits for the effect's callback and reads the total at that moment, so
            // several gains in flight all end on the current number.
            getEffect(1, [label, self] {
                if (self) showNumber(label, self->coinNum);
            });
            return false;
        }
        case 0:
            if (coinNum >= num) {
                coinNum -= num;
                if (sc) sc->checkAchieve(3, {7, num});
                showNumber(coinNumText, coinNum);
                return true;
            }
            tools->showSmallTips(tools->getLocalString("noCoin"));
            return false;
        default:
            return false;
    }
}

// As with coins, true means paid. Gains carry no bonus, and no label is refreshed here.
bool gameControl::changeRing(int type, int num) {
    if (type == 1) {
        ringNum += num;
        return false;
    }
    if (type == 0) {
        if (ringNum >= num) {
            ringNum -= num;
            return true;
        }
        tools->showSmallTips(tools->getLocalString("noRing"));
    }
    return false;
}

// Without the ratio the number is added as it is and shown at once; with it the bonuses apply and
// the label follows the effect.
void gameControl::getExp(int num, bool useRatio) {
    if (!useRatio) {
        expNum += num;
        showNumber(expText, expNum);
        return;
    }
    expNum += static_cast<int>((1 + expGetRatio + talentBonus(5)) * static_cast<float>(num));
    eng::Handle<eng::Label> label = expText;
    eng::Handle<gameControl> self = handleAs<gameControl>();
    getEffect(2, [label, self] {
        if (self) showNumber(label, self->expNum);
    });
}

void gameControl::addKillCount(bool self) {
    // Kills count only in the waves whose remainder by 5 is 2 or 4. Wave 7, for instance, has
    // remainder 2 and belongs to block 1.
    const int kind = waveNum % 5;
    if (kind != 2 && kind != 4) return;
    if (self) ++selfKillNum;
    else ++npcKillNum;
    showCount(selfKillCountNode, selfKillNum);
    showCount(npcKillCountNode, npcKillNum);

    const std::size_t block = static_cast<std::size_t>(waveNum / 5);
    if (kind != 2 || missionComplete || block >= extraMission.size() || extraMission[block][0] != 0) return;
    // A kill mission: the counter shows the kills still missing.
    showCount(selfKillCountNode, shouldKillCount - selfKillNum);
    if (selfKillNum < shouldKillCount) return;
    // Closing comes before the reward and sets missionComplete, so further kills in this wave stop
    // at the test above and cannot pay twice.
    closeKillMission();
    if (extraMission[block][1] != 0) getExp(100, true);
    else changeCoin(1, 100);
}

void gameControl::killAllEnemy(bool selfKill, bool killOutScreen) {
    tools->playAudio("killAll");
    shakeScreen(kKillAllShake, kKillAllShakeSeconds);
    // Each death shortens the enemy list, so the victims are taken from a copy.
    std::vector<eng::Handle<enemyObj>> victims;
    if (killOutScreen) {
        // Takes every current enemy, while the other branch takes only those in the distance
        // order.
        victims = enemiesNow();
    } else {
        for (std::size_t i = 0; i < listedEnemyCount(); ++i)
            if (enemyObj* e = listedEnemy(i)) victims.push_back(e->handleAs<enemyObj>());
    }
    // One death may remove another victim, so each handle is checked at its turn.
    for (auto& victim : victims)
        if (enemyObj* e = victim.get()) e->goDie(false, selfKill);

    eng::Node* parent = screenGfxParent.get();
    if (!parent) return;
    eng::Node* flash = tools->setAObject(tools->loadPrefab("otherGfx/screenKill"), *parent, parent->position().xy());
    if (!flash) return;
    if (auto* image = flash->getComponent<eng::Image>()) eng::tween::fade(*image, 0, 0.5f);
    eng::Handle<eng::Node> handle = flash->handle();
    // Matches the length of the fade, so the flash is removed as it reaches zero.
    setMainCoroutine(0.5f, [handle] {
        if (handle) handle->scene()->destroy(*handle);
    });
}

std::size_t gameControl::listedEnemyCount() {
    settleEnemyOrder();
    return enemyDistanceSort.size();
}

// A reference to the live list: copy it, as killAllEnemy() does, before doing anything that
// removes enemies.
const std::vector<eng::Handle<enemyObj>>& gameControl::enemiesNow() {
    settleEnemyOrder();
    return enemyNow;
}

// The distance order holds indices into enemyNow, not enemies. Both the position and the index
// found there are checked, and null can also mean that the enemy is gone, so callers must test the
// result.
enemyObj* gameControl::listedEnemy(std::size_t i) {
    settleEnemyOrder();
    if (i >= enemyDistanceSort.size()) return nullptr;
    const int index = enemyDistanceSort[i];
    if (index < 0 || static_cast<std::size_t>(index) >= enemyNow.size()) return nullptr;
    return enemyNow[static_cast<std::size_t>(index)].get();
}

// Shares the extraMission slot with kill missions: a first value of 0 means kills, anything else a
// guard mission.
bool gameControl::isGuardMissionOpen() const {
    const std::size_t block = static_cast<std::size_t>(waveNum / 5);
    return waveNum % 5 == 2 && !missionComplete && block < extraMission.size() && extraMission[block][0] != 0;
}

void gameControl::failGuardMission() {
    // Set on failure as well: it means the mission is over, not won.
    missionComplete = true;
    if (eng::Node* n = timeCountNode.get()) n->setActive(false);
    tools->showSmallTips(tools->getLocalString("extraMissionFail"));
}

// Clears the goal and the timer along with their displays, but pays nothing; the reward is up to
// the caller.
void gameControl::closeKillMission() {
    if (eng::Node* n = timeCountNode.get()) n->setActive(false);
    if (eng::Node* n = selfKillCountNode.get()) n->setActive(false);
    shouldKillCount = 0;
    challengeTime = 0;
    challengeTimeCount = 0;
    missionComplete = true;
}

}  // namespace game
