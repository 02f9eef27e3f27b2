// Start to first frame: the game headless, as a player's launch would go, on a new data dir
// each time (a first launch, which writes its save) and on a kept one (a later launch).
//
// BM_Startup/kept: one repetition is one launch in this process: App constructed, init()
// (tables, art, sound clips, save, the home scene) and its first frame. The sound clips come
// from the disk cache (~/.cache/idolguard/sound) once the first repetition has filled it, so
// the median is a warm start. The counters split the median launch: construct, init, frame
// (ms). Loading the program itself (exec, the dynamic linker) is not in it; time the whole
// process with `perf stat -r 20 build/bench/app/idolguard --headless --frames 1 --data-dir D`.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "engine/core/log.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millis(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_Startup(benchmark::State& state) {
    const bool kept = state.range(0) != 0;
    const fs::path root = fs::temp_directory_path() / ("idolguard-startup-" + std::to_string(::getpid()));
    fs::remove_all(root);
    int launch = 0;
    double construct = 0, init = 0, frame = 0;
    for (auto _ : state) {
        app::Options o;
        o.headless = true;
        o.seed = 7;
        o.dataDir = (root / (kept ? std::string("kept") : "new-" + std::to_string(launch))).string();
        ++launch;
        const auto t0 = Clock::now();
        auto game = std::make_unique<app::App>(o);
        const auto t1 = Clock::now();
        if (!game->init()) {
            state.SkipWithError("the game did not start");
            break;
        }
        const auto t2 = Clock::now();
        game->frame(app::App::kHeadlessFrameTime);
        const auto t3 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t3 - t0).count());
        construct = millis(t0, t1);
        init = millis(t1, t2);
        frame = millis(t2, t3);
        state.PauseTiming();
        game.reset();  // the teardown is not part of the start
        state.ResumeTiming();
    }
    state.counters["construct_ms"] = construct;
    state.counters["init_ms"] = init;
    state.counters["frame_ms"] = frame;
    fs::remove_all(root);
}

BENCHMARK(BM_Startup)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    eng::log::setMinimumLevel(eng::log::Level::error);
    std::printf(
        "startup: the game headless, App constructed, init() and the first frame, one launch per\n"
        "  repetition; kept=0: a new data dir each launch (a first start), kept=1: the same one.\n"
        "  The sound clips come from the disk cache after the first launch. The counters: the\n"
        "  last launch's parts, ms.\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
