#include "app/app.h"

#include <utility>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/components.h"
#include "game/battle/game_control.h"
#include "game/core/config_records.h"
#include "game/core/tools.h"
#include "game/home/start_control.h"
#include "build_config.h"
#include "engine/core/log.h"
#include "engine/audio/sound_cache.h"
#include "engine/audio/wav.h"
#include "engine/render/art_preview.h"
#include "engine/render/pixel_grid.h"
#include "engine/scene/fields.h"
#include "engine/ui/canvas.h"
#include "engine/ui/interface_scale.h"
#include "engine/ui/touch_targets.h"

namespace app {

namespace {
// The battlefield's ground colour shows wherever nothing is drawn.
constexpr eng::Color kBackground{0.20f, 0.24f, 0.34f, 1};
}  // namespace

std::string findAssetsDir(const std::string& fromOptions) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fromOptions.empty()) return fromOptions;
    if (const char* env = std::getenv("IDOLGUARD_ASSETS"); env && *env) return env;
    // Beside the binary, or where make install and the package put them (bin/../share/idolguard),
    // else the source tree the binary was built from.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (const fs::path& place : {exe.parent_path() / "assets", exe.parent_path().parent_path() / "share" / "idolguard"})
            if (fs::is_directory(place, ec)) return place.string();
    }
    return build::assetsDir;
}

App::App(Options options) : options_(std::move(options)) {
    startLanguage_.code = game::startLanguageFor(options_.systemLocales);
}

App::~App() {
    // The scene's components may still use the services as they go; the event system
    // watches the scene, so it goes first.
    events_.reset();
    scene_.reset();
}

bool App::init() {
    if (!findAssets()) return false;
    store_.open(saveSettings());  // reports by itself what it found
    startedWithoutSave_ = store_.dump().empty();
    return initAfterSave();
}

void App::initThen(std::function<void(bool)> ready) {
    if (!findAssets()) return ready(false);
    store_.openThen(saveSettings(), [this, ready = std::move(ready)](eng::Store::OpenResult) {
        startedWithoutSave_ = store_.dump().empty();
        ready(initAfterSave());
    });
}

bool App::findAssets() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string assetsDir = findAssetsDir(options_.assetsDir);
    if (!fs::is_directory(assetsDir, ec)) {
        eng::log::error("the game's resources are not at ", assetsDir,
                        " (give their place with --assets DIR)");
        return false;
    }
    eng::log::info("resources: ", assetsDir);
    assets_ = std::make_unique<eng::Assets>(assetsDir);
    return true;
}

eng::Store::Settings App::saveSettings() const {
    eng::Store::Settings settings;
    settings.dataDir = options_.dataDir.empty() ? eng::defaultDataDir() : std::filesystem::path(options_.dataDir);
    settings.password = build::storePassword;
    return settings;
}

bool App::loadTables() {
    if (game::loadAllJson(*assets_, tables_)) return true;
    eng::log::error("the game cannot start: its tables (in ", assets_->root().string(),
                    ") have the faults above");
    return false;
}

bool App::initAfterSave() {
    if (!loadTables()) return false;
    atlases_ = std::make_unique<eng::AtlasLibrary>(*assets_);
    if (!atlases_->hasPalette()) return false;  // nothing could be drawn; the library said why
    sprites_ = std::make_unique<eng::AtlasSprites>(*atlases_, textures_);
    rigs_ = std::make_unique<eng::RigLibrary>(*assets_);
    if (!font_.openUnifont()) eng::log::error("no font: texts will not show (is fonts-unifont installed?)");
    // Kept clips make a start quick; the first start on a machine (or after a sound or the
    // synthesiser changed) makes them and keeps them.
    const eng::SoundCache soundCache(eng::SoundCache::defaultDir());
    sounds_.loadAll(*assets_, &soundCache);  // reports how long it took
    eng::AudioOptions audioOptions;
    audioOptions.headless = options_.headless || onlyWritesFiles();
    audio_ = eng::createAudioSystem(audioOptions);
    sounds_.uploadTo(*audio_);

    if (!openPicture()) return false;
    measureScreen();  // before the scene's first layout

    registerAllComponents(registry_);
    prefabs_ = std::make_unique<eng::PrefabLibrary>(*assets_, registry_);

    return loadGameScene();
}

bool App::loadGameScene() {
    // The home's or a started battle's first saves, a few dozen of them, in one write.
    eng::Store::Batch saves = store_.batch();
    if (!seed_)
        seed_ = options_.seed ? *options_.seed
                              : static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    scene_ = std::make_unique<eng::Scene>(*seed_);
    scene_->setService<eng::Input>(&input_);
    scene_->setService<eng::Camera>(&camera_);
    scene_->setService<eng::TextureStore>(&textures_);
    scene_->setService<eng::SpriteLookup>(sprites_.get());
    scene_->setService<eng::PrefabLibrary>(prefabs_.get());
    scene_->setService<eng::Store>(&store_);
    scene_->setService<game::SaveNoticeRecord>(&saveNotice_);
    scene_->setService<eng::RigLibrary>(rigs_.get());
    scene_->setService<eng::AtlasLibrary>(atlases_.get());
    scene_->setService<eng::Assets>(assets_.get());
    scene_->setService<game::ConfigTables>(&tables_);
    scene_->setService<game::StartLanguage>(&startLanguage_);
    scene_->setService<eng::Font>(&font_);
    scene_->setService<eng::TouchTargets>(&touchTargets_);
    scene_->setService<eng::InterfaceScale>(&interfaceScale_);
    scene_->setService<eng::SceneReload>(this);
    scene_->setService<eng::ComplianceService>(compliance_);
    events_ = std::make_unique<eng::EventSystem>(*scene_);
    eng::attachAudio(*scene_, *audio_);

    const std::string scenePath = "scene/" + options_.scene;
    eng::PrefabRef main = prefabs_->load(scenePath);
    if (!main) {
        eng::log::error("the scene ", scenePath, " could not be loaded");
        return false;
    }
    eng::loadScene(*scene_, *main);
    // A reload rebuilds the scene the player is in; a run asked for on the command line
    // starts with the first one only.
    const std::string startBattleMode = std::exchange(options_.startBattle, std::string());
    if (!startBattleMode.empty()) return startBattle(startBattleMode == "endless" ? 1 : 0);
    return true;
}

bool App::startBattle(int gameMode) {
    eng::Node* home = scene_->find("startGame");
    auto* sc = home ? home->getComponent<game::startControl>() : nullptr;
    if (!sc) {
        eng::log::error("--start-battle needs the game scene with its home controller on \"startGame\"");
        return false;
    }
    const bool newProfile = !store_.exists("saveState");
    sc->startUp(false);
    // A profile that never played counts as past the tutorial here: this is the quick way
    // into an ordinary battle, not into the introductory one.
    if (newProfile) sc->guideStep = 3;
    if (options_.difficulty > 1) setDifficulty(*sc, options_.difficulty);
    if (options_.talents > 0) setTalents(*sc, options_.talents);
    sc->gameMode = gameMode;
    return sc->createBattle({}, false) != nullptr;
}

void App::setDifficulty(game::startControl& sc, int difficulty) {
    // As a player who has won the level below would: that level unlocked, then one skull at a
    // time on each curse in turn until the level is reached.
    sc.hardCompleteNow = std::max(sc.hardCompleteNow, difficulty - 2);
    const auto& curses = game::Tools::tools->curseConfig;
    for (bool raised = true; sc.hardSetNow < difficulty - 1 && raised;) {
        raised = false;
        for (const auto& [id, curse] : curses) {
            if (sc.hardSetNow >= difficulty - 1) break;
            const auto i = static_cast<std::size_t>(id);
            if (i < sc.scullLevel.size() && sc.scullLevel[i] >= curse.maxLevel) continue;
            const int before = sc.scullNum;
            sc.raiseCurse(id);
            raised = raised || sc.scullNum != before;
        }
    }
    if (sc.hardSetNow < difficulty - 1)
        eng::log::warn("difficulty ", difficulty, " cannot be reached; the run plays at ", sc.hardSetNow + 1);
}

void App::setTalents(game::startControl& sc, int level) {
    // A player who has bought every talent up to that level (or its last).
    const auto& talents = game::Tools::tools->talentConfig;
    for (const auto& [id, talent] : talents) {
        const auto i = static_cast<std::size_t>(id);
        if (i >= sc.talentLevel.size()) sc.talentLevel.resize(i + 1, 0);
        sc.talentLevel[i] = std::min(level, static_cast<int>(talent.cost.size()));
    }
}

bool App::openPictureLate() {
    if (renderer_ || window_) return renderer_ != nullptr;
    openPictureNow();
    if (!renderer_) return false;
    pictureStale_ = true;  // the frame as it stands is drawn when the screenshot reads it
    return true;
}

bool App::onlyWritesFiles() const {
    return options_.storeDump || !options_.exportArt.empty() || !options_.exportSounds.empty();
}

bool App::openPicture() {
    // A window to play in; headless only an offscreen picture, and only for a screenshot; none
    // for a run that prints the save or writes the art and sounds out.
    if (onlyWritesFiles() || (options_.headless && options_.screenshot.empty())) return true;
    openPictureNow();
    // A game in a window nobody can see would run on forever: the window said why it failed.
    return options_.headless || renderer_ != nullptr;
}

void App::openPictureNow() {
    eng::WindowOptions w;
    w.offscreen = options_.headless;
    w.vsync = !options_.headless;
    w.width = options_.width;
    w.height = options_.height;
    w.pixelRatio = options_.pixelRatio;
    window_ = eng::openWindow(w);
    if (!window_) {
        if (options_.headless) eng::log::warn("no offscreen GL: the run goes on without pixels");
        return;
    }
    renderer_ = std::make_unique<eng::GlRenderer>(textures_);
    if (!renderer_->init()) {
        renderer_.reset();
        window_.reset();
    }
}

eng::Rect App::viewport() const {
    if (window_) return window_->viewport();
    return eng::fitPixelGrid({static_cast<float>(options_.width) * options_.pixelRatio,
                              static_cast<float>(options_.height) * options_.pixelRatio})
        .picture;
}

void App::measureScreen() {
    const eng::Vec2 css = window_ ? window_->cssSize()
                                  : eng::Vec2{static_cast<float>(options_.width), static_cast<float>(options_.height)};
    touchTargets_ = eng::touchTargetsFor(css, window_ ? window_->pixelRatio() : options_.pixelRatio);
    interfaceScale_ = eng::interfaceScaleFor(css, options_.compact);
}

void App::frame(float realSeconds) {
    // One file write for all the saves of the frame, at its end.
    eng::Store::Batch saves = store_.batch();
    if (window_ && !window_->pumpEvents(input_)) quit_ = true;
    const eng::Rect v = viewport();
    input_.setScreenSize({v.width, v.height});
    measureScreen();
    for (FrameObserver* o : observers_) o->beforeFrame(*this);
    followWindowFocus();
    scene_->frame(options_.headless && !givenFrameTimes_ ? kHeadlessFrameTime : realSeconds);
    ++framesRun_;
    if (reloadPending_) {
        reloadPending_ = false;
        events_.reset();
        scene_.reset();
        if (!loadGameScene()) quit_ = true;
    }
    saves.end();
    for (FrameObserver* o : observers_) o->afterFrame(*this);
    if (window_) window_->setTextInput(events_->wantsTextInput());
    if (renderer_) {
        // A window shows every frame; an offscreen picture is drawn only when it is read, as
        // nobody looks at the frames in between (tests and --screenshot runs step hundreds).
        if (options_.headless) {
            // Laid out still: the game reads placements (a boss's bar keeps under the top bar).
            layoutInterface();
            pictureStale_ = true;
        } else {
            render();
        }
        if (finished() && !options_.screenshot.empty() && !screenshotWritten_) {
            screenshotWritten_ = true;
            screenshotFailed_ = !writeScreenshot(options_.screenshot);
            if (!screenshotFailed_) eng::log::info("screenshot written to ", options_.screenshot);
        }
        if (!options_.headless) window_->present();
    } else if (finished() && !options_.screenshot.empty() && !screenshotWritten_) {
        eng::log::error("no picture to write to ", options_.screenshot);
        screenshotWritten_ = true;
        screenshotFailed_ = true;
    }
}

void App::followWindowFocus() {
    for (const eng::InputEvent& e : input_.pending())
        if (e.kind == eng::InputEvent::Kind::focus) audio_->setMuted(eng::Bus::master, !e.pressed);
}

void App::layoutInterface() {
    const eng::PixelGrid grid = eng::fitPixelGrid(window_->drawableSize());
    eng::layoutCanvases(*scene_, {grid.picture.width, grid.picture.height});
}

void App::render() {
    const eng::PixelGrid grid = eng::fitPixelGrid(window_->drawableSize());
    eng::DrawContext context;
    context.sprites = sprites_.get();
    context.camera = &camera_;
    // The world is drawn one texel per art pixel; the interface in the picture's pixels.
    context.screen = grid.artTarget();
    worldPass_.build(*scene_, context, worldList_);
    const eng::Vec2 picture{grid.picture.width, grid.picture.height};
    const auto canvases = eng::buildCanvasDrawLists(*scene_, picture);
    // The game's canvases are all overlays, drawn over the world in their order; a camera
    // canvas would be drawn with them, by its layer and order.
    std::vector<const eng::DrawList*> interface;
    for (const auto& c : canvases)
        if (c.mode == eng::CanvasMode::camera) interface.push_back(c.list);
    for (const auto& c : canvases)
        if (c.mode == eng::CanvasMode::overlay) interface.push_back(c.list);
    renderer_->drawOnGrid({&worldList_}, interface, grid, window_->drawableSize(), kBackground);
}

bool App::readPicture(int& width, int& height, std::vector<std::uint8_t>& rgba) {
    if (!renderer_) return false;
    if (pictureStale_) {
        render();
        pictureStale_ = false;
    }
    return renderer_->readPixels(viewport(), width, height, rgba);
}

bool App::writeScreenshot(const std::string& path) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels;
    if (!readPicture(w, h, pixels)) {
        eng::log::error("could not read the picture for ", path);
        return false;
    }
    if (!eng::writePng(path, w, h, pixels)) {
        eng::log::error("could not write ", path);
        return false;
    }
    return true;
}

bool App::runExports(bool& ok) {
    namespace fs = std::filesystem;
    if (options_.exportArt.empty() && options_.exportSounds.empty()) return false;
    ok = true;
    if (!options_.exportArt.empty()) {
        const auto files = eng::writeArtPreview(*atlases_, options_.exportArt);
        eng::log::info("wrote ", files.size(), " art files to ", options_.exportArt);
        ok = ok && !files.empty();
    }
    if (!options_.exportSounds.empty()) {
        std::error_code ec;
        fs::create_directories(options_.exportSounds, ec);
        int written = 0;
        for (const auto& clip : sounds_.clips()) {
            // "voice/gold" becomes gold.wav
            const std::string name = clip->name.substr(clip->name.rfind('/') + 1);
            if (eng::writeWav(*clip, fs::path(options_.exportSounds) / (name + ".wav")))
                ++written;
            else
                ok = false;
        }
        eng::log::info("wrote ", written, " sounds to ", options_.exportSounds);
    }
    return true;
}

bool App::inspect(const std::string& path, std::string& json) {
    // "/" names the root itself.
    eng::Node* n = path == "/" ? &scene_->root() : scene_->find(path);
    if (!n) return false;
    json = eng::inspectNode(*n).dump(2);
    return true;
}

bool App::finished() const { return quit_ || (options_.frames && framesRun_ >= *options_.frames); }

}  // namespace app
