#include "app/app.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "build_config.h"
#include "engine/core/log.h"
#include "engine/engine.h"

namespace app {

std::string findAssetsDir(const std::string& fromOptions) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fromOptions.empty()) return fromOptions;
    if (const char* env = std::getenv("IDOLGUARD_ASSETS"); env && *env) return env;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = exe.parent_path() / "assets";
        if (fs::is_directory(beside, ec)) return beside.string();
    }
    return build::assetsDir;
}

App::App(Options options) : options_(std::move(options)) {}

App::~App() {
    // The scene's components may still write to the store as they go.
    scene_.reset();
}

bool App::init() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string assetsDir = findAssetsDir(options_.assetsDir);
    if (!fs::is_directory(assetsDir, ec)) {
        eng::log::error("the game's resources are not at ", assetsDir,
                        " (give their place with --assets DIR)");
        return false;
    }
    assets_ = std::make_unique<eng::Assets>(assetsDir);

    const fs::path dataDir = options_.dataDir.empty() ? eng::defaultDataDir() : fs::path(options_.dataDir);
    eng::Store::Settings settings;
    settings.dataDir = dataDir;
    settings.password = build::storePassword;
    store_.open(settings);  // reports by itself what it found

    eng::registerEngineComponents(registry_);
    prefabs_ = std::make_unique<eng::PrefabLibrary>(*assets_, registry_);

    const std::uint32_t seed =
        options_.seed ? *options_.seed
                      : static_cast<std::uint32_t>(
                            std::chrono::steady_clock::now().time_since_epoch().count());
    scene_ = std::make_unique<eng::Scene>(seed);
    if (eng::PrefabRef main = prefabs_->load("scene/main")) {
        eng::loadScene(*scene_, *main);
    } else {
        eng::log::error("the scene scene/main could not be loaded");
        return false;
    }
    return true;
}

void App::frame(float realSeconds) {
    scene_->frame(options_.headless ? kHeadlessFrameTime : realSeconds);
    ++framesRun_;
}

bool App::finished() const { return quit_ || (options_.frames && framesRun_ >= *options_.frames); }

}  // namespace app
