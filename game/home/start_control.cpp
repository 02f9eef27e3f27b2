#include "game/home/start_control.h"

#include "engine/core/log.h"
#include "engine/render/sprite_renderer.h"
#include "engine/scene/fields.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"

namespace game {

namespace {

void setLabel(eng::Node* parent, const char* child, const std::string& text) {
    eng::Node* n = parent ? parent->child(child) : nullptr;
    if (auto* label = n ? n->getComponent<eng::Label>() : nullptr) label->setText(text);
}

std::vector<int> levelsOrZeros(const eng::Store* store, const char* key, std::size_t records) {
    std::vector<int> levels;
    if (store)
        if (auto stored = store->tryLoad<eng::IntList>(key)) levels.assign(stored->values.begin(), stored->values.end());
    // A table that grew since the save gets level 0 for its new records.
    if (levels.size() < records) levels.resize(records, 0);
    return levels;
}

}  // namespace

void startControl::fields(eng::FieldVisitor& f) {
    f("guideStep", guideStep);
    f("bgmVolume", bgmVolume);
    f("sfxVolume", sfxVolume);
    f("showRocker", showRocker);
    f("haveReborn", haveReborn);
    f("UIParent", UIParent);
    f("gameParent", gameParent);
    f("statueNode", statueNode);
    f("talkNode", talkNode);
    f("talentLevel", talentLevel);
    f("scullLevel", scullLevel);
    f("expNum", expNum);
    f("gameMode", gameMode);
    f("bgm", bgm);
    f("ground", ground);
    f("groundBattle", groundBattle);
}

void startControl::created() { tools = Tools::tools; }

void startControl::loadProfile() {
    if (!tools) tools = Tools::tools;
    const auto* store = scene().service<eng::Store>();
    if (store) {
        guideStep = store->tryLoad<std::int32_t>("guideStep").value_or(0);
        bgmVolume = store->tryLoad<float>("bgmVolume").value_or(1.0f);
        sfxVolume = store->tryLoad<float>("sfxVolume").value_or(1.0f);
        showRocker = store->tryLoad<bool>("showRocker").value_or(false);
        haveReborn = store->tryLoad<bool>("haveReborn").value_or(false);
        expNum = store->tryLoad<std::int32_t>("expNum").value_or(0);
    }
    const std::size_t talents = tools ? tools->talentConfig.size() : 0;
    const std::size_t curses = tools ? tools->curseConfig.size() : 0;
    talentLevel = levelsOrZeros(store, "talentLevel", talents);
    scullLevel = levelsOrZeros(store, "scullLevel", curses);
}

void startControl::showTalkNode(const std::string& headName, const std::string& speaker, const std::string& dialog,
                                bool close, noFactorCall callBack) {
    eng::Node* box = talkNode.get();
    if (!box) {
        eng::log::once(eng::log::Level::error, "the home controller has no talk box");
        if (callBack) callBack();
        return;
    }
    box->setActive(true);
    setLabel(box, "name", speaker);
    setLabel(box, "des", dialog);
    if (eng::Node* next = box->child("next")) {
        next->setActive(true);
        if (auto* button = next->getComponent<eng::Button>()) {
            button->removeAllListeners();
            eng::Handle<eng::Node> boxHandle = box->handle();
            Tools* hub = tools;
            button->addListener([boxHandle, close, callBack, hub] {
                if (hub) hub->playAudio("click");
                if (close && boxHandle) boxHandle->setActive(false);
                if (callBack) callBack();
            });
        }
    }
    if (eng::Node* head = box->child("head")) {
        head->setActive(!headName.empty());
        if (auto* image = head->getComponent<eng::Image>(); image && !headName.empty()) image->sprite = headName;
    }
}

gameControl* startControl::createBattle(const std::vector<std::array<int, 2>>& startSkill, bool load) {
    if (!tools) tools = Tools::tools;
    eng::Node* parent = gameParent.get();
    if (!tools || !parent) {
        eng::log::error("a battle cannot be created: the home controller has no hub or no gameParent");
        return nullptr;
    }
    if (eng::Node* n = ground.get()) n->setActive(false);
    if (eng::Node* n = groundBattle.get()) n->setActive(true);
    if (eng::Node* n = UIParent.get()) n->setActive(false);
    if (eng::Node* statue = statueNode.get()) {
        statue->setActive(true);
        if (auto* old = statue->getComponent<statueObj>()) scene().destroy(*old);
    }
    eng::Node* battle = tools->setAObject(tools->loadPrefab("mainGame"), *parent, {0, 0});
    gameControl* gc = battle ? battle->getComponent<gameControl>() : nullptr;
    if (!gc) {
        eng::log::error("the template \"mainGame\" has no battle controller");
        return nullptr;
    }
    // The home screen sleeps while the battle runs; the battle wakes it on its way out.
    node().setActive(false);
    gc->initGame(this, startSkill, gameMode, load);
    return gc;
}

bool startControl::checkAchieve(int /*checkId*/, const std::vector<int>& /*factor*/) {
    // No achievement is counted yet.
    return false;
}

void startControl::changeWeatherEffect(int /*type*/) {
    // The home scene has no weather ambience nodes yet; the battle's weathers run without it.
}

void startControl::resetStart(bool handExit) {
    node().setActive(true);
    for (const char* path : {"seat", "groundBattle"}) {
        if (eng::Node* n = scene().find(path))
            for (auto* sprite : n->getComponentsInChildren<eng::SpriteRenderer>(true)) sprite->color = {1, 1, 1, 1};
    }
    if (eng::Node* n = ground.get()) n->setActive(true);
    if (eng::Node* n = groundBattle.get()) n->setActive(false);
    if (eng::Node* n = statueNode.get()) n->setActive(false);
    if (eng::Node* n = UIParent.get()) n->setActive(handExit);
    gameMode = 0;
}

void startControl::ShowExpressRewardAd(call /*onReward*/) {
    // There is no rewarded-video service on this build: nothing is granted, and the dialog
    // that asked stays open so the player can still decline.
    if (tools) tools->showSmallTips(tools->getLocalString("adNotReady"));
}

}  // namespace game
