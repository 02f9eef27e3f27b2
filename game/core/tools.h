// The service hub: the one component every part of the game reaches for shared services. It
// sits on the scene's root; `Tools::tools` is the instance of the running scene.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound_clip.h"
#include "engine/core/handle.h"
#include "engine/core/random.h"
#include "engine/render/atlas.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "engine/scene/prefab.h"
#include "engine/scene/scene.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/core/config_tables.h"
#include "game/core/random_sort.h"

namespace game {

// The ten tables (constConfig ... guideConfig) are the hub's own fields, through ConfigTables.
class Tools : public eng::Component, public ConfigTables {
public:
    static constexpr const char* kTypeName = "Tools";
    using DelegateDone = std::function<void()>;
    using askCallback = std::function<void(eng::Node&)>;

    static Tools* tools;

    const eng::SpriteAtlas* skillImage = nullptr;
    const eng::SpriteAtlas* rigmoImage = nullptr;
    const eng::SpriteAtlas* uiImage = nullptr;
    eng::Handle<eng::Node> black;
    eng::Handle<eng::Node> guideNode;
    eng::Handle<eng::Node> guideLight;
    eng::Handle<eng::Node> guideButton;
    eng::Handle<eng::Node> guideTalkNode;
    eng::Handle<eng::Label> guideTalkText;
    eng::Handle<eng::Label> guideTalkButtonText;
    eng::Handle<eng::Node> guideTalkButton;
    std::string language = "sch";
    // What a profile without a saved language starts in: the app's StartLanguage service (the
    // player's system's), else "sch".
    std::string startLanguage() const;
    std::map<std::string, std::shared_ptr<const eng::SoundClip>> audioLoad;
    std::map<std::string, bool> audioPlaying;
    eng::Handle<eng::Node> commonCanvas;
    float pauseNum = 0;

    void fields(eng::FieldVisitor& f) override;
    void created() override;
    void destroyed() override;

    // The ten tables: those the app read for the scene (its ConfigTables service), or else
    // read from the scene's resources; false (with every fault logged) when the game cannot
    // run.
    bool loadAllJson();

    // Resources.
    eng::PrefabRef loadResource(const std::string& path) const;
    eng::PrefabRef loadPrefab(const std::string& path) const { return loadResource("prefab/" + path); }
    // A copy of `prefab` under `parent`, then placed at the world point (pos.x, pos.y, 0).
    eng::Node* setAObject(const eng::PrefabRef& prefab, eng::Node& parent, eng::Vec2 pos);
    void loadAllSprite();
    void loadAllAudio();
    // Plays the named sound once; the same name does not start again within 0.1 s while the
    // game runs (a burst of hits in one frame is one sound).
    void playAudio(const std::string& key, bool isBgm = false, float volume = 1);

    // Dialogs, tips, bubbles, fades and the pause counter.
    eng::Node* setAAsk(eng::Node& t, const std::string& desKey, const std::array<std::string, 2>& answerKey,
                       const std::array<askCallback, 2>& callback);
    void showSmallTips(const std::string& text);
    eng::Node* showBubble(const std::string& dialog, eng::Node& parent, bool mirror);
    void loadBlack(DelegateDone callback);
    // The pause counter: the time scale follows it (0 from 1 up, 1 - count below) unless time
    // is held.
    void changePause(float num);
    // While time is held (the compliance service has not yet admitted the player) the time
    // scale stays 0 whatever the pause counter does; released, it follows the counter again.
    void holdTime(bool held);
    bool timeHeld() const { return timeHeld_; }
    // Shows step `guideNum` of the tutorial: the highlight over its control, the talk box, and
    // the way on (the talk box's button, or a press on the highlighted control itself).
    void goGuide(int guideNum);
    int guideNow() const { return guideNow_; }

    // Localised text: the text of `key` in the current language with placeholders replaced;
    // a key the table lacks shows itself.
    std::string getLocalString(const std::string& key, const std::vector<std::string>* zhuanyiKey = nullptr,
                               const std::vector<std::string>* zhuanyiText = nullptr) const;

    // The list shuffle, with a generator of its own for each call, seeded from the game's
    // random source: a run's plan follows --seed, and differs between unseeded launches.
    template <class T>
    std::vector<T>& RandomSortList(std::vector<T>& ListT) {
        eng::Rng generator(scene().random().bits());
        return game::RandomSortList(ListT, generator);
    }

private:
    void advanceGuide(int step);
    void placeGuideOver(eng::Node& control, const guideMeta& step, bool pressThrough);
    void keepGuideOnTheCanvas();

    eng::Routine releaseAudio(std::string key);
    eng::Routine fadeTip(eng::Handle<eng::Node> tip);
    eng::Routine blackSequence(DelegateDone callback);
    float effectsVolume() const;

    // Canvas units between the tutorial's talk box and the edge of the screen.
    static constexpr float kGuideTalkMargin = 12;

    int guideNow_ = -1;
    bool timeHeld_ = false;
    int guidePressListener_ = 0;
    eng::Handle<eng::Button> guidePressed_;
};

}  // namespace game
