// The battle controller's side of the enemy units: their health bars and the end of a wave,
// which the last enemy's death brings about.
#include "engine/scene/scene.h"
#include "engine/ui/image.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "game/units/enemy_obj.h"

namespace game {

namespace {

void destroyChildren(eng::Node* n, std::string_view keep = {}) {
    if (!n) return;
    for (const auto& c : n->children())
        if (keep.empty() || c->name() != keep) n->scene()->destroy(*c);
}

void setVisible(const eng::Handle<eng::Node>& n, bool visible) {
    if (eng::Node* node = n.get()) node->setActive(visible);
}

}  // namespace

eng::Node* gameControl::createBloodBar(eng::Vec2 pos, float widthRatio, float heightRatio, bool self) {
    eng::Node* parent = bloodBarParent.get();
    eng::Node* bar = parent ? tools->setAObject(tools->loadPrefab("bloodBar"), *parent, {0, 0}) : nullptr;
    if (!bar) return nullptr;
    bar->setAnchoredPosition(pos);
    bar->setLocalScale({widthRatio, heightRatio, 0});
    if (eng::Node* progress = bar->child("progress"))
        if (auto* image = progress->getComponent<eng::Image>())
            image->color = self ? eng::Color{0, 1, 0, 1} : eng::Color{1, 0, 0, 1};
    return bar;
}

void gameControl::endWave() {
    if (!inBattle) return;
    inBattle = false;
    setVisible(controlParent, false);
    setVisible(commonAttackWarningNode, false);

    for (std::size_t i = 0; i < handSkillPack.size(); ++i) {
        if (i < handSkillButtonNode.size())
            if (auto* button = handSkillButtonNode[i] ? handSkillButtonNode[i]->getComponent<eng::Button>() : nullptr)
                button->interactable = true;
        if (i < handSkillBackNode.size()) destroyChildren(handSkillBackNode[i].get(), "key");
    }
    destroyChildren(bloodBarParent.get());
    renewSkillShow();
    renewWeatherButton();

    if (statueWaveEndRecover > 0 && statueNow) statueNow->changeBlood(1, statueWaveEndRecover, nullptr);
    // The tutorial's wave cannot be lost, so it may leave the statue at 1; the wave after it,
    // which can be lost, begins with the statue whole.
    if (sc && sc->guideStep == 1 && statueNow)
        statueNow->changeBlood(1, statueNow->bloodMax, nullptr);
    if (weatherWaveEndRecover > 0)
        for (int i = 0; i < 3; ++i) changeWeatherEnergy(i, weatherWaveEndRecover * 1000, false);

    if (isGuardMissionOpen()) {
        missionComplete = true;
        if (extraMission[static_cast<std::size_t>(waveNum / 5)][1] != 0)
            getExp(100, true);
        else
            changeCoin(1, 100);
    }

    settleEnemyOrder();
    for (const auto& e : enemyNow)
        if (e) scene().destroy(e->node());
    enemyNow = {};
    tools->changePause(-999);
    destroyChildren(bulletParent());

    eng::Handle<gameControl> self = handleAs<gameControl>();
    auto waveChoice = [self] {
        if (!self) return;
        self->setChooseSkillNode(0, [self] {
            if (self) self->offerAllies();
        });
    };
    // A race cleared before its time ends with its wave: its verdict and reward come first.
    if (raceRunning())
        endRace(challengeKind(), waveChoice);
    else
        waveChoice();
    if (sc && sc->guideStep == 1) tools->goGuide(400);

    // The wave's end released the aiming slow-down; the armed skill itself is put down here.
    if (useNow != -1) disarmHandSkill(0.2f);
    for (auto* n : {&timeCountNode, &selfKillCountNode, &npcKillCountNode}) setVisible(*n, false);

    switchAllWeathersOff();
    changeCoin(1, 50);
    getExp(50, true);
    playMusic("mainBgm");
}

void gameControl::offerAllies() {
    setNPCGroup(false);
    if (statueNow) setVisible(statueNow->bloodBar, false);
    if (sc && sc->guideStep == 1) {
        tools->goGuide(500);
        setVisible(backButton, true);
    }
}

}  // namespace game
