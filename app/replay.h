// Replays: what a run was given (its seed, its options, every input event with the frame it
// came in, the frame times of a game played in a window) and a fingerprint of the game every
// second. Played back, the same input must give the same game at every fingerprint; the first
// that differs names the frame where the two runs parted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "engine/platform/input.h"

namespace app {

struct Replay {
    static constexpr int kFormat = 1;
    static constexpr long kHashInterval = 60;  // frames between two fingerprints

    std::uint32_t seed = 1;
    std::string autoplay;     // the bot's mode when the bot played, else ""
    std::string startBattle;  // --start-battle's mode, else ""
    int runs = 1;
    int difficulty = 1;        // --difficulty, set up before the run
    int talents = 0;           // --talents, set up before the run
    bool freshProfile = true;  // it began without a save
    std::string startSave;     // else the save file it began with, as it was on disk (base64)
    long frames = 0;
    std::vector<float> frameTimes;  // one per frame; empty: the fixed headless frame time
    struct Event {
        long frame = 0;
        eng::InputEvent event;
    };
    std::vector<Event> events;
    std::vector<std::pair<long, std::uint64_t>> hashes;

    std::string toText() const;
    // A recording read back; nothing, with `error` saying what is wrong, for a bad file.
    static std::optional<Replay> fromText(const std::string& text, std::string& error);
    bool save(const std::string& path, std::string& error) const;
    static std::optional<Replay> load(const std::string& path, std::string& error);

    // The save file a recording begins with, read before the game opens it; "" when none.
    static std::string readStartSave(const std::string& dataDir);
    // Puts the recording's save file into an empty data directory before the game opens it.
    bool writeStartSave(const std::string& dataDir, std::string& error) const;
};

// Writes down every frame's input and the fingerprints while a game runs.
class ReplayRecorder : public FrameObserver {
public:
    ReplayRecorder(App& game, Replay header, bool realFrameTimes);
    ~ReplayRecorder() override;
    void beforeFrame(App& game) override;
    void afterFrame(App& game) override;
    const Replay& replay() const { return replay_; }

private:
    App& game_;
    Replay replay_;
    bool realFrameTimes_;
};

// Feeds a recording's input back, frame by frame, and compares the fingerprints.
class ReplayPlayer : public FrameObserver {
public:
    ReplayPlayer(App& game, Replay replay);
    ~ReplayPlayer() override;
    void beforeFrame(App& game) override;
    void afterFrame(App& game) override;

    bool finished() const { return failed() || game_.framesRun() >= replay_.frames; }
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    // The frame time the next frame must run with.
    float nextFrameTime() const;

private:
    App& game_;
    Replay replay_;
    std::size_t nextEvent_ = 0;
    std::size_t nextHash_ = 0;
    std::string failure_;
};

}  // namespace app
