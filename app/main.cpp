// Entry point: reads the command line and drives the application's frames.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <cstdio>
#include <thread>

#include "app/app.h"
#include "app/bot/autoplay.h"
#include "app/bot/simulator.h"
#include "app/replay.h"
#include "engine/platform/locale.h"
#include "app/check_data.h"
#include "build_config.h"
#include "engine/core/log.h"

namespace {

// A signal handler may portably write little more than a volatile sig_atomic_t, so it just raises
// this flag. The frame loops test it between frames, which lets the current frame finish and the
// code after the loop still save replays and results.
volatile std::sig_atomic_t quitSignal = 0;
void onQuitSignal(int) { quitSignal = 1; }

// Real time, about 60 frames a second. The window backend will take this loop over.
void runRealtime(app::App& game) {
    using clock = std::chrono::steady_clock;
    // One sixtieth of a second: 1,000,000 / 60 is about 16,667 microseconds.
    constexpr auto kFrame = std::chrono::microseconds(16667);
    // A steady clock never runs backwards when the system's time is changed, so a frame's length
    // can't be negative. The first frame gets a time close to zero.
    auto last = clock::now();
    while (!game.finished() && !quitSignal) {
        const auto now = clock::now();
        const float seconds = std::chrono::duration<float>(now - last).count();
        // Start is measured to start, so the time passed on covers the last frame's work and its
        // sleep: after a frame that took 40 ms, the next is told about 0.04 s.
        last = now;
        game.frame(seconds);
        // The deadline counts from the frame's start, so work shortens the sleep. A frame that
        // overran doesn't sleep at all, and the lost time isn't made up by hurrying later frames.
        std::this_thread::sleep_until(now + kFrame);
    }
}

// Where a failed bot run leaves its replay when no --record was given.
std::string failureReplayPath(const app::App& game) {
    return "bot-failure-" + std::to_string(game.seed()) + ".replay.json";
}

// Used for the result's top level and for each entry of a campaign's "runs", so both carry the
// same keys. Each card becomes a two-element array.
nlohmann::json runJson(const bot::RunRecord& run) {
    nlohmann::json cards = nlohmann::json::array();
    for (const auto& c : run.cards) cards.push_back({c[0], c[1]});
    return {{"won", run.won},         {"ended", run.ended},   {"wave", run.wave},
            {"lostTo", run.lostTo},   {"frames", run.frames}, {"gameSeconds", run.gameSeconds},
            {"cards", cards},         {"alliesOffered", run.alliesOffered}, {"alliesBought", run.alliesBought}};
}

// What the bot's run came to; a campaign also lists each of its runs, in order.
void writeResult(const app::Options& options, const app::App& game, const bot::Autoplay& player) {
    // The last run in the list, or the current one when the list is still empty, as when the bot
    // is stopped during its first run.
    const bot::RunRecord& run = player.runs().empty() ? player.current() : player.runs().back();
    nlohmann::json result = runJson(run);
    result["seed"] = game.seed();
    result["mode"] = options.autoplay;
    result["difficulty"] = options.difficulty;
    if (options.autoplay == "campaign") {
        nlohmann::json all = nlohmann::json::array();
        for (const auto& r : player.runs()) all.push_back(runJson(r));
        result["runs"] = all;
    }
    // The key is there only after a broken rule, so a reader can test for its presence.
    if (player.failed()) result["failure"] = player.failure();
    std::ofstream out(options.result, std::ios::trunc);
    out << result.dump() << '\n';
    // A stream that failed to open stays failed through the writes, so this one test reports that
    // too. The message doesn't change the exit code.
    if (!out) std::fprintf(stderr, "idolguard: could not write %s\n", options.result.c_str());
}

// The bot plays until its runs are done, a rule broke, or the game was closed.
int autoplay(app::App& game, const app::Options& options, const std::string& startSave) {
    bot::AutoplaySettings settings;
    // Only a campaign takes its count from the options; any other mode plays one run, whatever
    // count was given.
    settings.runs = options.autoplay == "campaign" ? options.runs : 1;
    settings.waveBound = options.waves;
    settings.knobs.useStick = options.stick;
    bot::Autoplay player(game, settings, game.seed());
    // These are the starting conditions that replay() needs to set up the same game. The run count
    // is the one settled above, not the raw option.
    app::Replay header;
    header.seed = game.seed();
    header.autoplay = options.autoplay;
    header.startBattle = options.startBattle;
    header.runs = settings.runs;
    header.difficulty = options.difficulty;
    header.talents = options.talents;
    header.freshProfile = game.startedWithoutSave();
    header.startSave = startSave;
    // Recording goes on even without --record, because a broken rule is known only once it has
    // happened and its replay must reach back to the first frame.
    app::ReplayRecorder recorder(game, header, !options.headless);
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    while (!player.finished() && !game.finished() && !quitSignal) {
        const auto now = clock::now();
        game.frame(std::chrono::duration<float>(now - last).count());
        last = now;
        // In a window the bot plays at the speed a person would watch it.
        if (!options.headless) std::this_thread::sleep_until(now + std::chrono::microseconds(16667));
    }
    if (!options.result.empty()) writeResult(options, game, player);
    if (game.screenshotFailed()) {
        std::fprintf(stderr, "idolguard: the screenshot %s was not written\n", options.screenshot.c_str());
        return 1;
    }
    // A path given by --record wins, whether the bot failed or not. Without one, a failed run with
    // seed 42 goes to bot-failure-42.replay.json, and a run that kept the rules leaves the path
    // empty, so nothing is saved.
    const std::string replayPath =
        !options.record.empty() ? options.record : player.failed() ? failureReplayPath(game) : std::string();
    if (!replayPath.empty()) {
        std::string error;
        if (!recorder.replay().save(replayPath, error)) std::fprintf(stderr, "idolguard: %s\n", error.c_str());
    }
    if (player.failed()) {
        std::fprintf(stderr, "idolguard: the bot's run broke a rule at %s\n  its replay: %s\n", player.failure().c_str(),
                     replayPath.c_str());
        // The picture goes beside the replay under the same name with .png added, as in
        // bot-failure-42.replay.json.png.
        if (game.openPictureLate()) {
            const std::string shot = replayPath + ".png";
            if (game.writeScreenshot(shot)) std::fprintf(stderr, "  its last frame: %s\n", shot.c_str());
        }
        return 1;
    }
    eng::log::info("the bot played ", player.runsPlayed(), " run", player.runsPlayed() == 1 ? "" : "s",
                   " (the last to wave ", player.waveReached(), ") in ", game.framesRun(), " frames");
    return 0;
}

// A recorded run played back on a new profile of its own.
int replay(const app::Options& given) {
    std::string error;
    // Exit code 2 means the recording can't be used to begin with; a playback that parts from it
    // or stops short gives 1.
    auto recording = app::Replay::load(given.replay, error);
    if (!recording) {
        std::fprintf(stderr, "idolguard: cannot play the replay %s\n", error.c_str());
        return 2;
    }
    if (!recording->freshProfile && recording->startSave.empty()) {
        std::fprintf(stderr, "idolguard: %s began on a profile whose save it does not carry; it cannot be "
                             "played back\n", given.replay.c_str());
        return 2;
    }
    namespace fs = std::filesystem;
    // Works on a copy: the recorded seed, battle, difficulty and talents replace those of the
    // command line, while the rest, such as --headless, --frames and --inspect, stays as given.
    app::Options options = given;
    options.replay.clear();
    options.seed = recording->seed;
    options.startBattle = recording->startBattle;
    options.difficulty = recording->difficulty;
    options.talents = recording->talents;
    std::string scratch;
    if (options.dataDir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "idolguard-replay-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs the string's own buffer, and the pattern
        // then holds the real path. Only a folder made here is kept in scratch, so a data folder
        // the user named is not deleted at the end.
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "idolguard: no temporary folder for the replay's profile\n");
            return 1;
        }
        options.dataDir = scratch = pattern;
    }
    // The save has to be in the folder before the App below is made on it, or the playback would
    // begin from another state than the recording did.
    if (!recording->writeStartSave(options.dataDir, error)) {
        std::fprintf(stderr, "idolguard: cannot play the replay %s: %s\n", given.replay.c_str(), error.c_str());
        return 2;
    }
    int result = 0;
    {
        // The inner scope ends the game and its player before the temporary folder is removed, so
        // nothing they hold outlives it.
        app::App game(options);
        if (!game.init()) return 1;
        app::ReplayPlayer player(game, *recording);
        while (!player.finished() && !game.finished() && !quitSignal) {
            const auto start = std::chrono::steady_clock::now();
            // The player supplies each frame's time, not the clock, so the game takes the same
            // steps on a fast or slow machine; the sleep only sets the pace for someone watching.
            game.frame(player.nextFrameTime());
            if (!options.headless) std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
        }
        // --inspect looks at a node where the playback stopped (with --frames, anywhere in it).
        if (std::string json; !options.inspect.empty() && game.inspect(options.inspect, json))
            std::printf("%s\n", json.c_str());
        // The order of these cases matters. With 500 recorded frames, a stop at 200 is a match if
        // --frames 200 asked for it, but an error if the game simply ended there. A --frames of
        // 500 or more isn't an early stop and falls through to the last case. A mismatch comes
        // first, so it is reported wherever the playback stopped.
        if (player.failed()) {
            std::fprintf(stderr, "idolguard: the replay parted from its recording at %s\n", player.failure().c_str());
            result = 1;
        } else if (options.frames && game.framesRun() == *options.frames && *options.frames < recording->frames) {
            // Asked to stop there (to look at a moment of it): what was played matched.
            eng::log::info("the replay matches its recording over its first ", game.framesRun(), " of ",
                           recording->frames, " frames, where --frames stopped it");
        } else if (game.framesRun() < recording->frames) {
            std::fprintf(stderr, "idolguard: the replay stopped at frame %ld of %ld\n", game.framesRun(),
                         recording->frames);
            result = 1;
        } else {
            eng::log::info("the replay matches its recording over ", recording->frames, " frames");
        }
    }
    // With an error code the removal doesn't throw, and leftovers in the temporary folder don't
    // alter the result.
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const app::ParseResult parsed = app::parseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "idolguard: %s\n%s", parsed.error.c_str(), app::usage().c_str());
        return 2;
    }
    app::Options options = parsed.options;
    if (app::followsSystemLanguage(options)) options.systemLocales = eng::systemLocales();
    if (const std::string error = app::prepareDataDir(options.dataDir); !error.empty()) {
        std::fprintf(stderr, "idolguard: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(app::usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("idolguard %s\n", build::version);
        return 0;
    }

    // Needs just the assets, so no App is made. The exit code is 0 only when no fault was found,
    // which lets a script or build step rely on it.
    if (options.checkData) {
        eng::Assets assets(app::findAssetsDir(options.assetsDir));
        const auto faults = app::checkData(assets);
        for (const auto& f : faults) std::printf("%s\n", f.c_str());
        std::printf("%zu fault%s in the game's data\n", faults.size(), faults.size() == 1 ? "" : "s");
        return faults.empty() ? 0 : 1;
    }

    // Set before any of the frame loops can start. The replay, the bot and a person's game share
    // the one flag.
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGTERM, onQuitSignal);
    if (!options.replay.empty()) return replay(options);
    // A recording carries the save its game began with, read before the game opens it.
    const std::string startSave = options.record.empty() ? std::string() : app::Replay::readStartSave(options.dataDir);
    if (options.simulate > 0) {
        // The simulator only waits on its runs: asked to stop, it stops at once (each run is a
        // process of its own, and keeps its own handler).
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        bot::SimulationSettings settings;
        settings.runs = options.simulate;
        settings.mode = options.mode;
        settings.jobs = options.jobs;
        // Without --seed the batch starts from seed 1, so repeating the command covers the same
        // seeds.
        settings.firstSeed = options.seed.value_or(1);
        settings.seeds = options.seeds;
        settings.waveBound = options.waves;
        settings.difficulty = options.difficulty;
        settings.talents = options.talents;
        settings.report = options.report;
        std::error_code ec;
        // On Linux this link names the running program itself, so the runs use the same binary
        // whatever the working folder or the name it was started by.
        settings.executable = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        return bot::simulate(settings);
    }
    app::App game(options);
    if (!game.init()) return 1;
    // The return value says whether an export was asked for and the program should end here; ok
    // carries how it went and becomes the exit code.
    if (bool ok = true; game.runExports(ok)) return ok ? 0 : 1;
    if (options.storeDump) {
        // The ordered type keeps the keys in the order they were inserted. The notice about the
        // dropped key goes to stderr, so stdout holds nothing but the JSON and can be piped on.
        nlohmann::ordered_json dump = game.store().dump();
        // A machine id and a hardware address: shown only when asked for, never by default.
        if (!options.withPlayerId && dump.erase("playerId") > 0)
            std::fprintf(stderr, "idolguard: \"playerId\" left out (--with-player-id shows it)\n");
        std::printf("%s\n", dump.dump(2).c_str());
        return 0;
    }
    if (!options.autoplay.empty()) return autoplay(game, options, startSave);
    // A person's game recorded: its input and frame times, so a bug report can carry its run.
    std::optional<app::ReplayRecorder> recorder;
    // Built after init() and before the first frame: the header takes its seed and profile state
    // from the opened game, and the recording must start with frame one. The bot's fields are left
    // at their defaults here.
    if (!options.record.empty()) {
        app::Replay header;
        header.seed = game.seed();
        header.startBattle = options.startBattle;
        header.difficulty = options.difficulty;
        header.talents = options.talents;
        header.freshProfile = game.startedWithoutSave();
        header.startSave = startSave;
        recorder.emplace(game, std::move(header), !options.headless);
    }
    if (options.headless) {
        while (!game.finished() && !quitSignal) game.frame(app::App::kHeadlessFrameTime);
        eng::log::info("ran ", game.framesRun(), " frames headless");
    } else {
        runRealtime(game);
    }
    // Saved ahead of the checks below, so a missing screenshot or an unknown --inspect node, which
    // both end with 1, still leaves the replay behind. A failed save is printed but doesn't change
    // the exit code.
    if (recorder) {
        std::string error;
        if (recorder->replay().save(options.record, error))
            eng::log::info("the game's replay is in ", options.record);
        else
            std::fprintf(stderr, "idolguard: %s\n", error.c_str());
    }
    if (game.screenshotFailed()) {
        std::fprintf(stderr, "idolguard: the screenshot %s was not written\n", options.screenshot.c_str());
        return 1;
    }
    // Looked up after the loop has ended, so it shows the node as the last frame left it.
    if (!options.inspect.empty()) {
        std::string json;
        if (!game.inspect(options.inspect, json)) {
            std::fprintf(stderr, "idolguard: no node at '%s'\n", options.inspect.c_str());
            return 1;
        }
        std::printf("%s\n", json.c_str());
    }
    return 0;
}
