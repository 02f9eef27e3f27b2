// Rules every frame of a played run must keep. They read the game's own state (the bot that
// plays does not); the first rule broken ends the run with a message that says what and when.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace app {
class App;
}

namespace game {
class gameControl;
}

namespace bot {

struct ScreenView;

struct InvariantLimits {
    double waveSeconds = 900;        // game time one wave may last, announcement to end
    float fieldBound = 80;           // world units from the statue no soldier walks beyond
    std::size_t nodeBound = 40000;   // live nodes in the scene
    int pauseGraceFrames = 45;       // a closing panel's pause may take this long to let go
    int modalGraceFrames = 600;      // a panel may show without a pressable button this long
};

class Invariants {
public:
    Invariants(app::App& game, InvariantLimits limits = {});
    ~Invariants();
    Invariants(const Invariants&) = delete;
    Invariants& operator=(const Invariants&) = delete;

    // After each frame: `fingerDown` when a finger is on the screen. Returns false once a rule
    // is broken; failure() then says which, at which frame.
    bool check(const ScreenView& view, bool fingerDown);
    const std::string& failure() const { return failure_; }
    InvariantLimits& limits() { return limits_; }
    bool failed() const { return !failure_.empty(); }

private:
    void fail(const std::string& what);
    using PanelSet = std::set<std::string, std::less<>>;
    void checkPause(const ScreenView& view, const PanelSet& panels, bool fingerDown);
    void checkWave(const game::gameControl* battle);
    void checkField(const game::gameControl* battle);
    void checkModals(const ScreenView& view, const PanelSet& panels);
    void checkTexts();
    void checkNodes();

    app::App& game_;
    InvariantLimits limits_;
    eng::log::Sink previousSink_;
    std::vector<std::string> errors_;
    std::string failure_;
    int calmFrames_ = 0;          // frames in a row with no reason to pause
    int stuckModalFrames_ = 0;    // frames in a row with a panel up and nothing to press on it
    int lastWave_ = -1;
    double waveTime_ = 0;
};

}  // namespace bot
