// Components that write down what the scene did to them, for tests of the engine.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace test {

// Shared by every recorder of one test, so the order across components shows.
using Journal = std::vector<std::string>;

class Recorder : public eng::Component {
public:
    static constexpr const char* kTypeName = "Recorder";
    Journal* journal = nullptr;
    std::string label = "r";

    void created() override { note("created"); }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void onDisable() override { note("disable"); }
    void destroyed() override { note("destroyed"); }

    void note(const std::string& what) {
        if (journal) journal->push_back(label + ":" + what);
    }
};

// Steps a scene with a fixed frame time.
inline void runFrames(eng::Scene& scene, int frames, float seconds = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) scene.frame(seconds);
}

}  // namespace test
