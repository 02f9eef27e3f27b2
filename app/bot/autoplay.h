// A run played by the bot: before each frame it looks at the screen and moves its finger, after
// each frame the invariants are checked. Counts the runs it finished (a battle left for the
// home screen) and stops after the ones it was asked for, at the first broken rule, or when a
// run goes on past its frame limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <array>

#include "app/app.h"
#include "app/bot/bot_policy.h"
#include "app/bot/hands.h"
#include "app/bot/invariants.h"
#include "app/bot/screen_view.h"

namespace game {
class gameControl;
class npcObj;
}

namespace bot {

struct AutoplaySettings {
    int runs = 1;
    long framesPerRun = 60L * 60 * 60;  // an hour of play at 60 frames a second
    int waveBound = 0;                  // a run counts as played once this wave begins; 0: to its end
    BotKnobs knobs;
    InvariantLimits limits;
};

// What one run came to, for the simulator's report.
struct RunRecord {
    bool won = false;
    bool ended = false;         // the battle was settled (not cut off at the wave bound)
    int wave = 0;               // the wave it reached
    int lostTo = -1;            // the soldier most common by the statue when it fell, -1 if none
    long frames = 0;
    double gameSeconds = 0;
    std::vector<std::array<int, 2>> cards;  // every skill it held at the end: {id, level}
    std::vector<int> alliesOffered;         // every ally figure its offers showed, by id
    std::vector<int> alliesBought;          // every ally it paid for and was served, by id
};

class Autoplay : public app::FrameObserver {
public:
    Autoplay(app::App& game, AutoplaySettings settings, std::uint32_t seed);
    ~Autoplay() override;

    void beforeFrame(app::App& game) override;
    void afterFrame(app::App& game) override;

    bool finished() const { return failed() || runsPlayed_ >= settings_.runs || boundReached_; }
    // The highest wave the last run reached.
    int waveReached() const { return waveReached_; }
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    int runsPlayed() const { return runsPlayed_; }
    // The runs played so far, and the one under way last.
    const std::vector<RunRecord>& runs() const { return runs_; }
    const RunRecord& current() const { return current_; }

private:
    app::App& game_;
    AutoplaySettings settings_;
    BotPolicy policy_;
    Hands hands_;
    Invariants invariants_;
    std::optional<ScreenView> view_;  // the screen after the last frame
    std::string failure_;
    int runsPlayed_ = 0;
    bool inBattle_ = false;
    long runStartFrame_ = 0;
    void followRun(app::App& game);
    void noteWhoIsAtTheStatue(const game::gameControl& gc);
    void noteWhetherServed(game::npcObj& figure);
    static constexpr float kAtTheStatue = 10;  // world units: a soldier this close is at it
    int mostAtTheStatue_ = -1;                 // the soldier most common there at the last look
    std::vector<eng::Handle<game::npcObj>> served_;  // the figures of this run already counted

    std::vector<RunRecord> runs_;
    RunRecord current_;
    int waveReached_ = 0;
    bool boundReached_ = false;
};

}  // namespace bot
