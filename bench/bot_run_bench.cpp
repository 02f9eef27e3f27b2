// Whole bot runs, the simulator's unit of work: one repetition is one story run played by the bot
// from its first wave to its end (or the final wave's end), headless without drawing, on a fresh
// profile, seed 7 + the repetition. Reports the run's frames and the runs per second of one core
// (the simulator runs one such process per core).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/bot/autoplay.h"
#include "engine/core/log.h"

namespace {

namespace fs = std::filesystem;

void BM_BotStoryRun(benchmark::State& state) {
    eng::log::setMinimumLevel(eng::log::Level::error);
    std::uint32_t seed = 7;
    long frames = 0, runs = 0, waves = 0;
    std::string failure;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = fs::temp_directory_path() / ("idolguard-bench-run-" + std::to_string(seed));
        fs::remove_all(dir);
        app::Options o;
        o.headless = true;
        o.seed = seed++;
        o.dataDir = dir.string();
        o.startBattle = "story";
        app::App game(o);
        if (!game.init()) {
            state.SkipWithError("the game did not start");
            return;
        }
        bot::Autoplay player(game, {}, *o.seed);
        state.ResumeTiming();
        while (!player.finished()) game.frame(app::App::kHeadlessFrameTime);
        state.PauseTiming();
        frames += game.framesRun();
        waves += player.waveReached();
        ++runs;
        if (player.failed() && failure.empty()) failure = "seed " + std::to_string(*o.seed) + ": " + player.failure();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    // A run that broke a rule is a fault to fix, not a figure to report.
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.counters["frames_per_run"] = benchmark::Counter(static_cast<double>(frames) / runs);
    state.counters["waves_per_run"] = benchmark::Counter(static_cast<double>(waves) / runs);
    state.counters["runs_per_second"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BotStoryRun)->Unit(benchmark::kSecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
