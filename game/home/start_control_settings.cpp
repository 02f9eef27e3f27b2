// The settings panel of the home screen: volumes, language, the on-screen stick and gift codes.
#include <algorithm>
#include <array>

#include "build_config.h"
#include "engine/audio/audio_source.h"
#include "engine/core/sha256.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_reload.h"
#include "engine/store/store.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"

namespace game {

namespace {

// The dropdown's entries, in order. Japanese is the fourth of the game's languages.
constexpr std::array<const char*, 4> kLanguages = {"sch", "tch", "en", "jp"};

// Null if the path leads nowhere or the node has no such component, so callers test the result
// before they use it.
template <class W>
W* widget(eng::Node& root, const char* path) {
    eng::Node* n = root.find(path);
    return n ? n->getComponent<W>() : nullptr;
}

}  // namespace

void startControl::showSettingButton() {
    tools->playAudio("click");
    // The home screen needs no callbacks; showSetting tests the ones it is given before calling
    // them.
    if (eng::Node* ui = UIParent.get()) showSetting(*ui, false, nullptr, nullptr, nullptr, nullptr);
}

// Opens the panel for the home screen or for a battle and returns it, or null if it could not be
// made. The callbacks are copied into the listeners, which run long after this method has
// returned.
eng::Node* startControl::showSetting(eng::Node& parent, bool inBattle, call giveUp, call exit, call rocker, call close) {
    eng::Node* panel = tools->setAObject(tools->loadPrefab("setting"), parent, parent.position().xy());
    if (!panel) return nullptr;
    eng::Handle<eng::Node> handle = panel->handle();
    // Works through a handle, so a press after the panel has gone does nothing.
    auto destroyPanel = [handle] {
        if (handle) handle->scene()->destroy(*handle);
    };
    auto onClick = [panel](const char* path, std::function<void()> action) {
        if (auto* b = widget<eng::Button>(*panel, path)) b->addListener(std::move(action));
    };
    // A battle offers giving up and leaving, but no language choice, since changing the language
    // reloads the whole scene. Both buttons remove the panel before their callback runs, and
    // neither calls close.
    if (inBattle) {
        onClick("giveUp", [destroyPanel, giveUp] {
            destroyPanel();
            if (giveUp) giveUp();
        });
        onClick("exit", [destroyPanel, exit] {
            destroyPanel();
            if (exit) exit();
        });
        if (eng::Node* language = panel->find("settingGroup/languageGroup")) language->setActive(false);
    } else {
        // Outside a battle there is no run to give up or leave, so both buttons are hidden and the
        // settings group is moved.
        for (const char* name : {"giveUp", "exit"})
            if (eng::Node* n = panel->child(name)) n->setActive(false);
        if (eng::Node* group = panel->child("settingGroup")) group->setAnchoredPosition({0, -50});
    }

    // The values first, the listeners after: opening stores nothing.
    auto* music = widget<eng::Slider>(*panel, "settingGroup/bgm");
    auto* sound = widget<eng::Slider>(*panel, "settingGroup/sfx");
    auto* stick = widget<eng::Toggle>(*panel, "settingGroup/rockerGroup/rocker");
    auto* language = widget<eng::Dropdown>(*panel, "settingGroup/languageGroup/languageDrop");
    if (music) music->setValue(bgmVolume, false);
    if (sound) sound->setValue(sfxVolume, false);
    if (stick) stick->setIsOn(showRocker, false);
    // A language that is not in the list leaves the dropdown as the prefab has it.
    const auto current = std::find(kLanguages.begin(), kLanguages.end(), tools->language);
    if (language && current != kLanguages.end()) language->setValue(static_cast<int>(current - kLanguages.begin()), false);

    eng::Handle<startControl> self = handleAs<startControl>();
    // Holds a plain this, so the listeners must test self before they call it.
    auto store = [this]() { return scene().service<eng::Store>(); };
    if (music)
        music->onValueChanged.add([self, store](float f) {
            if (!self) return;
            self->bgmVolume = f;
            if (auto* s = store()) s->save("bgmVolume", f);
            // The music is already playing, so its source gets the new volume at once as well as
            // the field and the store.
            if (eng::AudioSource* source = self->bgm.get()) source->setVolume(f);
        });
    if (sound)
        sound->onValueChanged.add([self, store](float f) {
            if (!self) return;
            self->sfxVolume = f;  // one-shot sounds take it from their next play
            // Looping weather sounds do not start anew like one-shot sounds, so their volume has
            // to be applied here.
            self->applyWeatherLoopVolume();
            if (auto* s = store()) s->save("sfxVolume", f);
        });
    if (language)
        language->onValueChanged.add([self, store](int v) {
            if (!self) return;
            const std::string code = v >= 0 && v < static_cast<int>(kLanguages.size()) ? kLanguages[static_cast<std::size_t>(v)] : "";
            if (auto* s = store()) s->save("language", std::string_view(code));
            // The choice is saved and set on tools before the reload is asked for, so it is in
            // place when the scene is built again.
            self->tools->language = code;
            // Every text is built again: the whole scene restarts in the new language.
            if (auto* reload = self->scene().service<eng::SceneReload>()) reload->reloadScene();
        });
    if (stick)
        stick->onValueChanged.add([self, store, rocker](bool on) {
            if (!self) return;
            self->tools->playAudio("click");
            self->showRocker = on;
            if (auto* s = store()) s->save("showRocker", on);
            // Called after showRocker has its new value, so a battle can read it to show or hide
            // the stick.
            if (rocker) rocker();
        });
    onClick("settingGroup/close", [self, destroyPanel, close] {
        if (self) self->tools->playAudio("click");
        // The panel goes first, then the caller's close runs; close is called even if the home
        // control no longer exists.
        destroyPanel();
        if (close) close();
    });
    onClick("settingGroup/codeGroup/match", [self, handle] {
        if (self && handle) self->redeemCode(*handle);
    });
    return panel;
}

// Checks a typed code in two steps, first whether it exists and then whether it was used, so an
// unknown code gets its own tip. A refused code changes and stores nothing.
void startControl::redeemCode(eng::Node& panel) {
    tools->playAudio("click");
    eng::Node* field = panel.find("settingGroup/codeGroup/codeInput");
    auto* input = field ? field->getComponent<eng::InputField>() : nullptr;
    const std::string typed = input ? input->text() : "";
    // The build holds only digests of its codes: what was typed is hashed the same way.
    const std::string digest = eng::sha256Hex(std::string(build::giftCodeSalt) + typed);
    // Takes a table of exactly ten digests by reference; a table of another size does not compile,
    // so adding a code to one means changing this type too.
    auto matches = [&digest](const char* const (&digests)[10]) {
        return std::any_of(std::begin(digests), std::end(digests), [&digest](const char* d) { return digest == d; });
    };
    // The experience table is asked first, so a digest found in both would pay experience.
    const bool experience = matches(build::experienceCodeDigests);
    if (!experience && !matches(build::stoneCodeDigests)) {
        tools->showSmallTips(tools->getLocalString("cantMatch"));
        return;
    }
    // The list holds the codes as they were typed, not their digests, so the comparison is with
    // the typed text.
    if (std::find(codeDoneList.begin(), codeDoneList.end(), typed) != codeDoneList.end()) {
        tools->showSmallTips(tools->getLocalString("haveMatched"));
        return;
    }
    auto* store = scene().service<eng::Store>();
    // An experience code pays 1000, any other accepted code 10 stones. showReward below repeats
    // both amounts, so they must be changed together.
    if (experience) {
        changeExpNum(1, 1000, false);
    } else {
        stoneNum += 10;
        if (store) store->save("stoneNum", std::int32_t{stoneNum});
    }
    showReward(experience, experience ? 1000 : 10);
    // Recorded once the reward is given and then saved; without this entry the same code would pay
    // again.
    codeDoneList.push_back(typed);
    if (store) store->save("codeDoneList", eng::StringList{codeDoneList});
}

}  // namespace game
