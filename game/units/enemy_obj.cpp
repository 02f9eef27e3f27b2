#include "game/units/enemy_obj.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"

namespace game {

void enemyObj::fields(eng::FieldVisitor& f) {
    f("id", id);
    f("bloodMax", bloodMax);
    f("bloodNow", bloodNow);
    f("inScreen", inScreen);
    f("_playerState", _playerState);
    f("suckBloodRatio", suckBloodRatio);
}

void enemyObj::initPlayer(int _id, gameControl* _gc, int _summonType, enemyObj* _summoner, float summonRatio,
                          float /*_summonTime*/) {
    gc = _gc;
    Tools* tools = gc ? gc->tools : nullptr;
    inScreen = false;
    id = _id;
    const enemyMeta* found = nullptr;
    if (tools)
        if (auto record = tools->enemyConfig.find(_id); record != tools->enemyConfig.end()) found = &record->second;
    if (!found) {
        eng::log::error("initPlayer: no enemy ", _id, " in the enemy table");
        return;
    }
    const enemyMeta& m = *found;
    moveSpeed = m.moveSpeedBase * (1 + gc->allEnemyMoveSpeedRatio);
    attackSpeed = m.attackSpeedBase;
    enemyType = m.type;
    enemyWeaponType = m.weaponType;
    atkDistance = m.atkDistance;

    if (eng::Node* look = tools->setAObject(tools->loadResource(m.prefab), node(), node().position().xy());
        look && _summonType == 0)
        if (auto* rig = look->getComponentInChildren<eng::Rig>(true)) _prefabs = rig->handleAs<eng::Rig>();

    // Health for the wave, the curses of the unit's rank and the enemies' blessings.
    float blessing = 0;
    if (enemyType == 0)
        for (int e : gc->enemyBless)
            if (e == 100 || (e >= 0 && e <= 2 && e == enemyWeaponType)) blessing += 0.5f;
    int hp = 0;
    if (_summoner) {
        hp = static_cast<int>(static_cast<float>(_summoner->bloodMax) * summonRatio);
    } else {
        const int w = gc->waveNum;
        const bool beyondPlan = gc->gameMode == 1 && w > 20;
        const auto wave = tools->waveConfig.find(beyondPlan ? 20 : w);
        const float waveRatio = wave == tools->waveConfig.end() ? 0
                                : wave->second.bloodRatio + (beyondPlan ? static_cast<float>(w - 20) : 0.0f);
        float curse = gc->curseStrength(1);
        if (enemyType == 2) curse += gc->curseStrength(3);
        if (enemyType == 3) curse += gc->curseStrength(5);
        if (enemyType == 4) curse += gc->curseStrength(10);
        hp = static_cast<int>((1 + waveRatio + curse) * static_cast<float>(m.bloodBase) *
                              (1 + blessing + gc->allEnemyBloodAddRatio));
    }
    bloodMax = bloodNow = hp;

    // Rigs look left at scale x = 1: turn toward the statue.
    if (eng::Rig* rig = _prefabs.get(); rig && gc->statueNow) {
        const float dx = gc->statueNow->node().position().x - node().position().x;
        if (dx != 0) rig->node().setLocalScale({dx > 0 ? -1.0f : 1.0f, 1, 1});
    }
}

void enemyObj::goDie(bool /*isBoom*/, bool selfKill) {
    if (isDead()) return;
    _playerState = PlayerState::death;
    bloodNow = 0;
    if (gc) gc->addKillCount(selfKill);
    node().setActive(false);
}

void enemyObj::changeBlood(int type, int num, int /*element*/, bool /*ignoreArmor*/) {
    if (isDead()) return;
    if (type == 1) bloodNow = std::min(bloodMax, bloodNow + num);
}

}  // namespace game
