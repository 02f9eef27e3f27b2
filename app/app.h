// The game application: owns the scene and its services and runs one frame when asked.
// Whoever drives it (the desktop loop, a headless run, later the browser's animation-frame
// callback) calls frame() from outside; nothing inside a frame blocks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/options.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/sound_library.h"
#include "engine/core/assets.h"
#include "engine/platform/compliance.h"
#include "engine/platform/input.h"
#include "engine/platform/window.h"
#include "engine/render/atlas.h"
#include "engine/render/atlas_sprites.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/texture_store.h"
#include "engine/render/world_pass.h"
#include "engine/rig/rig_definition.h"
#include "engine/scene/prefab.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_reload.h"
#include "engine/store/store.h"
#include "engine/text/font.h"
#include "engine/ui/event_system.h"
#include "engine/ui/interface_scale.h"
#include "engine/ui/touch_targets.h"
#include "game/core/config_tables.h"
#include "game/core/start_language.h"
#include "game/persistence/save_notice.h"

namespace game {
class startControl;
}

namespace app {

class App;

// Someone who watches every frame from outside the scene (the bot, a recorder): called before
// the frame's scene work, once the platform's input is in, and after it.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void beforeFrame(App& game) = 0;
    virtual void afterFrame(App& game) = 0;
};

class App : public eng::SceneReload {
public:
    explicit App(Options options);
    ~App();

    // Finds the resources, opens the save, builds the atlases and sounds, opens the window
    // (or an offscreen picture for a headless screenshot) and loads the scene. False, with
    // the reason logged, when the game cannot run.
    bool init();
    // The same where the save is read asynchronously (the browser): `ready` gets what init()
    // returns once the save is in memory and the scene is loaded.
    void initThen(std::function<void(bool)> ready);
    // The developer's tools of --export-art and --export-sounds; true when one ran (the game
    // then stops, with `ok` telling whether everything was written).
    bool runExports(bool& ok);
    // The components of the node at `path` (from the scene root) as JSON, by field name.
    bool inspect(const std::string& path, std::string& json);
    void frame(float realSeconds);
    bool finished() const;
    // A --screenshot was asked for and could not be written.
    bool screenshotFailed() const { return screenshotFailed_; }
    void requestQuit() { quit_ = true; }
    // Observers are called in the order they were added (the bot's finger before a recorder
    // that writes down what it pressed).
    void addFrameObserver(FrameObserver* observer) { observers_.push_back(observer); }
    void removeFrameObserver(FrameObserver* observer) { std::erase(observers_, observer); }
    // Frames take the time they are given even headless (a replay of a game played in a window).
    void useGivenFrameTimes(bool given) { givenFrameTimes_ = given; }

    eng::Scene& scene() { return *scene_; }
    eng::Store& store() { return store_; }
    eng::Input& input() { return input_; }
    long framesRun() const { return framesRun_; }
    const Options& options() const { return options_; }
    // The seed of the game's random source (--seed, or the clock's at the first start).
    std::uint32_t seed() const { return seed_.value_or(0); }
    // The save held nothing when the game started.
    bool startedWithoutSave() const { return startedWithoutSave_; }
    bool hasPicture() const { return renderer_ != nullptr; }
    // A headless game draws nothing; this opens an offscreen picture so that a screenshot can
    // still be taken (of a broken run's last frame). False when no offscreen GL is there.
    bool openPictureLate();
    // Writes the current frame's picture as a PNG. False without a picture.
    bool writeScreenshot(const std::string& path);
    // The current frame's pixels (RGBA rows from the top); a headless run draws its picture
    // here, when it is read, not at every frame. False without a picture.
    bool readPicture(int& width, int& height, std::vector<std::uint8_t>& rgba);

    static constexpr float kHeadlessFrameTime = 1.0f / 60.0f;

    // A new run straight from the game scene, as the home screen's start button makes it
    // (0 story, 1 endless). False when the scene cannot start one.
    bool startBattle(int gameMode);
    // After this frame the game scene is built again from its file, its services kept.
    void reloadScene() override { reloadPending_ = true; }
    // Another compliance service than the platform's (a test's), from the next scene built on;
    // it must outlive the app.
    void useComplianceService(eng::ComplianceService& service) { compliance_ = &service; }

private:
    bool findAssets();
    void setDifficulty(game::startControl& home, int difficulty);
    void setTalents(game::startControl& home, int level);
    eng::Store::Settings saveSettings() const;
    bool initAfterSave();
    // Reads and checks the game's ten tables once, before anything is built on them; a fault
    // (logged with its file, key and field) means the game cannot start.
    bool loadTables();
    // False when a window was wanted and none could be opened.
    bool openPicture();
    // --store-dump and --export-*: no window, no sound device.
    bool onlyWritesFiles() const;
    void openPictureNow();
    void layoutInterface();
    // Makes the scene with its services and loads the scene file (then --start-battle's run).
    bool loadGameScene();
    eng::Rect viewport() const;
    // The screen's CSS size and pixel ratio: finger-sized targets and the interface's scale.
    void measureScreen();
    void render();
    // The window lost the player: the sound goes quiet until they are back (the pause is the
    // battle's); the players' own volumes are untouched.
    void followWindowFocus();

    Options options_;
    std::unique_ptr<eng::Assets> assets_;
    game::ConfigTables tables_;  // the hub of every scene takes its copy
    eng::ComponentRegistry registry_;
    std::unique_ptr<eng::PrefabLibrary> prefabs_;
    eng::Store store_;
    game::SaveNoticeRecord saveNotice_;  // one per start, whatever the scene's rebuilds
    eng::TextureStore textures_;
    eng::Font font_{textures_};
    std::unique_ptr<eng::AtlasLibrary> atlases_;
    std::unique_ptr<eng::AtlasSprites> sprites_;
    std::unique_ptr<eng::RigLibrary> rigs_;
    eng::SoundLibrary sounds_;
    std::unique_ptr<eng::AudioSystem> audio_;
    eng::Input input_;
    game::StartLanguage startLanguage_;  // from the options' system locales
    std::unique_ptr<eng::ComplianceService> platformCompliance_ = eng::openComplianceService();
    eng::ComplianceService* compliance_ = platformCompliance_.get();
    eng::Camera camera_;
    eng::TouchTargets touchTargets_;  // a phone's finger-sized targets, from the screen's CSS size
    eng::InterfaceScale interfaceScale_;  // a phone's larger interface, from the same
    std::unique_ptr<eng::Window> window_;
    std::unique_ptr<eng::GlRenderer> renderer_;
    eng::WorldPass worldPass_;
    eng::DrawList worldList_;
    std::unique_ptr<eng::Scene> scene_;
    std::unique_ptr<eng::EventSystem> events_;
    std::vector<FrameObserver*> observers_;
    bool givenFrameTimes_ = false;
    std::optional<std::uint32_t> seed_;
    bool startedWithoutSave_ = false;
    long framesRun_ = 0;
    bool quit_ = false;
    bool reloadPending_ = false;
    bool screenshotWritten_ = false;
    bool pictureStale_ = false;  // headless: frames ran since the picture was last drawn
    bool screenshotFailed_ = false;
};

// Where the packaged resources are: --assets, $IDOLGUARD_ASSETS, "assets" beside the
// executable, or the source tree the game was built from.
std::string findAssetsDir(const std::string& fromOptions);

}  // namespace app
