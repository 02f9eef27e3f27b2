// Leaving and saving a run: the snapshot written at every wave announcement, and the battle's
// settings panel behind the back button.
#include "engine/audio/audio_source.h"
#include "engine/scene/scene.h"
#include "engine/ui/event_system.h"
#include "engine/ui/widgets.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"

namespace game {

namespace {

// The outer braces build the struct and the inner pair fills its one list from the vector's range.
// toInts in the start-up code is the way back.
eng::IntList intList(const std::vector<int>& v) { return {{v.begin(), v.end()}}; }

// Each pair becomes an inner list of two numbers, the shape toPairs reads back when a run is
// resumed.
eng::IntArrayList pairs(const std::vector<std::array<int, 2>>& v) {
    eng::IntArrayList out;
    for (const auto& e : v) out.values.push_back({e[0], e[1]});
    return out;
}

// A missing path and a missing component both give null, so a caller tests one pointer and a panel
// without that control still works.
template <class W>
W* widget(eng::Node& panel, const char* path) {
    eng::Node* n = panel.find(path);
    return n ? n->getComponent<W>() : nullptr;
}

}  // namespace

// The keys and value types here must match the list resumeRun checks: a key listed there but
// stored under another name or type makes it refuse the whole run. newWave calls this before it
// raises waveNum, so the stored number is that of the wave already finished.
void gameControl::saveGame() {
    storeSave("haveSaveData", true);
    storeSave("gameMode", std::int32_t{gameMode});
    storeSave("battleTalentLevel", intList(battleTalentLevel));
    storeSave("battleScullLevel", intList(battleScullLevel));
    storeSave("weatherEnergy", eng::FloatArray{{weatherEnergy.begin(), weatherEnergy.end()}});
    // With no statue both health values are stored as 0. resumeRun takes them through a range that
    // starts at 1.
    storeSave("bloodNow", std::int32_t{statueNow ? statueNow->bloodNow : 0});
    storeSave("bloodMax", std::int32_t{statueNow ? statueNow->bloodMax : 0});
    storeSave("handSkillPack", pairs(handSkillPack));
    storeSave("statueSkillPack", pairs(statueSkillPack));
    storeSave("blessSkillPack", pairs(blessSkillPack));
    storeSave("ringNum", std::int32_t{ringNum});
    storeSave("coinNum", std::int32_t{coinNum});
    // The key differs from the field's name; resumeRun reads the same "expNumGame".
    storeSave("expNumGame", std::int32_t{expNum});
    storeSave("extraMission", pairs(extraMission));
    storeSave("challenge", intList(challenge));
    storeSave("rushType", intList(rushType));
    storeSave("elite", intList(elite));
    storeSave("enemyBlessPool", intList(enemyBlessPool));
    storeSave("enemyBless", intList(enemyBless));
    storeSave("wave5Boss", std::int32_t{wave5Boss});
    storeSave("waveNum", std::int32_t{waveNum});
    // These two counters are not among the keys resumeRun requires, so a save without them can
    // still be resumed.
    storeSave("runKills", std::int32_t{runKills});
    storeSave("runCoins", std::int32_t{runCoins});
}

// focusListener_ doubles as the mark that the listeners are in place, so wiring the back button
// again does not subscribe twice.
void gameControl::listenToTheEventSystem() {
    auto* events = scene().service<eng::EventSystem>();
    if (!events || focusListener_) return;
    eng::Handle<gameControl> self = handleAs<gameControl>();
    focusListener_ = events->onWindowFocus.add([self](bool has) {
        if (self && !has) self->pauseForFocusLoss();
    });
    // A controller's stick aims through the on-screen stick, shown while the controller is
    // played with even when the settings leave it off for the mouse and fingers.
    controllerListener_ = events->onControllerInUse.add([self](bool) {
        if (self && self->inBattle && !self->runEnded_) self->showRockerControls();
    });
}

void gameControl::pauseForFocusLoss() {
    // Only where the player could pause by themselves: not under a choice, an end screen or
    // the tutorial's scripted battle (its back button hidden), nor twice.
    const eng::Node* back = backButton.get();
    if (!inBattle || pausePanel_ || !back || !back->activeInHierarchy()) return;
    exitGame();
}

// Clearing the old listeners first keeps one press from opening the panel twice when this runs
// again.
void gameControl::wireBackButton() {
    auto* button = backButton ? backButton->getComponent<eng::Button>() : nullptr;
    if (!button) return;
    button->removeAllListeners();
    eng::Handle<gameControl> self = handleAs<gameControl>();
    button->addListener([self] {
        if (self) self->exitGame();
    });
    listenToTheEventSystem();
}

// Opening the panel takes one pause, and whichever way the panel is left must release it: the
// close button gives back exactly that one, while giving up and leaving pass -999. The early
// return comes before the pause is taken, so it owes nothing.
void gameControl::exitGame() {
    eng::Node* ui = UIParent.get();
    if (!ui || !sc) return;
    tools->changePause(1);
    tools->playAudio("click");
    eng::Node* panel = tools->setAObject(tools->loadPrefab("settingBattle"), *ui, ui->position().xy());
    if (!panel) {
        tools->changePause(-1);
        return;
    }
    // pauseForFocusLoss tests this handle to avoid opening a second panel over the first.
    pausePanel_ = panel->handle();
    // The settings are shown first and listened to afterwards, so opening stores nothing.
    auto* music = widget<eng::Slider>(*panel, "settingGroup/bgm");
    auto* sound = widget<eng::Slider>(*panel, "settingGroup/sfx");
    auto* stick = widget<eng::Toggle>(*panel, "settingGroup/rockerGroup/rocker");
    if (music) music->setValue(sc->bgmVolume, false);
    if (sound) sound->setValue(sc->sfxVolume, false);
    if (stick) stick->setIsOn(sc->showRocker, false);

    eng::Handle<gameControl> self = handleAs<gameControl>();
    // The button actions run long after this call, so they hold handles; the raw panel pointer
    // serves only the wiring done before this method returns.
    eng::Handle<eng::Node> panelHandle = panel->handle();
    auto close = [panelHandle] {
        if (panelHandle) panelHandle->scene()->destroy(*panelHandle);
    };
    auto onClick = [panel](const char* path, std::function<void()> action) {
        if (auto* b = widget<eng::Button>(*panel, path)) b->addListener(std::move(action));
    };
    onClick("giveUp", [self, close] {
        if (!self) return;
        self->tools->playAudio("click");
        close();
        self->tools->changePause(-999);
        self->gameEnd(false, nullptr);
    });
    onClick("exit", [self, close] {
        if (!self) return;
        self->tools->playAudio("click");
        close();
        self->dropBattleTalk();
        self->tools->changePause(-999);
        // The saved run stays: the home screen offers it again at this wave's announcement.
        startControl* home = self->sc;
        eng::Handle<eng::Node> battle = self->node().handle();
        eng::Handle<statueObj> statue = self->statueNow;
        self->tools->loadBlack([home, battle, statue] {
            if (battle) battle->scene()->destroy(*battle);
            if (home) {
                home->node().setActive(true);
                home->resetStart(true);
            }
            // The statue component sits on the scene's seat, outside the battle's own node, so
            // destroying the battle does not remove it.
            if (statue) statue->scene().destroy(*statue);
        });
    });
    onClick("settingGroup/close", [self, close] {
        if (!self) return;
        self->tools->playAudio("click");
        close();
        self->tools->changePause(-1);
    });
    if (music)
        music->onValueChanged.add([self](float f) {
            if (!self || !self->sc) return;
            // A change goes to three places: the home object for this session, the store for the
            // next one, and the music source so it is heard at once.
            self->sc->bgmVolume = f;
            self->storeSave("bgmVolume", f);
            if (eng::AudioSource* source = self->sc->bgm.get()) source->setVolume(f);
        });
    if (sound)
        sound->onValueChanged.add([self](float f) {
            if (!self || !self->sc) return;
            self->sc->sfxVolume = f;  // one-shot sounds take it from their next play
            self->sc->applyWeatherLoopVolume();
            self->storeSave("sfxVolume", f);
        });
    if (stick)
        stick->onValueChanged.add([self](bool on) {
            if (!self || !self->sc) return;
            self->tools->playAudio("click");
            self->sc->showRocker = on;
            self->storeSave("showRocker", on);
            // Applied at once, so the stick appears or disappears while the panel is still open.
            self->showRockerControls();
        });
}

}  // namespace game
