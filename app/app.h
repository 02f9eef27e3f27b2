// The game application: owns the scene and its services and runs one frame when asked.
// Whoever drives it (the desktop loop, a headless run, later the browser's animation-frame
// callback) calls frame() from outside; nothing inside a frame blocks.
#pragma once

#include <memory>

#include "app/options.h"
#include "engine/core/assets.h"
#include "engine/scene/prefab.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"

namespace app {

class App {
public:
    explicit App(Options options);
    ~App();

    // Finds the resources, opens the save and loads the scene. False, with the reason
    // logged, when the game cannot run.
    bool init();
    void frame(float realSeconds);
    bool finished() const;
    void requestQuit() { quit_ = true; }

    eng::Scene& scene() { return *scene_; }
    eng::Store& store() { return store_; }
    long framesRun() const { return framesRun_; }
    const Options& options() const { return options_; }

    static constexpr float kHeadlessFrameTime = 1.0f / 60.0f;

private:
    Options options_;
    std::unique_ptr<eng::Assets> assets_;
    eng::ComponentRegistry registry_;
    std::unique_ptr<eng::PrefabLibrary> prefabs_;
    std::unique_ptr<eng::Scene> scene_;
    eng::Store store_;
    long framesRun_ = 0;
    bool quit_ = false;
};

// Where the packaged resources are: --assets, $IDOLGUARD_ASSETS, "assets" beside the
// executable, or the source tree the game was built from.
std::string findAssetsDir(const std::string& fromOptions);

}  // namespace app
