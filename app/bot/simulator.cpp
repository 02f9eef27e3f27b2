/*
 * Spawns the game binary once per seed, waits for the children and folds their result files into
 * one JSON report. simulate keeps a pool of at most `jobs` Workers: it fills free places through
 * runArguments and launch, blocks in waitpid until a child ends, then has readResult turn that
 * child's file into a run object. Whatever goes wrong with a single run becomes a "failure" field
 * in its object, so the batch carries on. Once the pool has drained, the runs are sorted by seed
 * and simulationTotals sums them up. Parent and children share nothing but the files in each run's
 * scratch folder.
 */
#include "app/bot/simulator.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "engine/core/log.h"

extern char** environ;

namespace bot {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The pid is the key by which simulate matches an ended child to its seed. The folder holding
// `result` is the run's whole scratch folder, so the replay and log are found, and later deleted,
// through its parent path.
struct Worker {
    pid_t pid = 0;
    std::uint32_t seed = 0;
    fs::path result;
};

std::vector<std::string> runArguments(const SimulationSettings& s, std::uint32_t seed, const fs::path& dir) {
    std::vector<std::string> args{s.executable, "--headless", "--autoplay", s.mode, "--seed", std::to_string(seed),
                                  "--data-dir", (dir / "data").string(), "--result", (dir / "result.json").string(),
                                  "--record", (dir / "replay.json").string()};
    // A bound of 0, difficulty 1 and talents 0 are the settings' defaults, so their flags are left
    // out and the child falls back on its own.
    if (s.waveBound > 0) args.insert(args.end(), {"--waves", std::to_string(s.waveBound)});
    if (s.difficulty > 1) args.insert(args.end(), {"--difficulty", std::to_string(s.difficulty)});
    if (s.talents > 0) args.insert(args.end(), {"--talents", std::to_string(s.talents)});
    return args;
}

// Returns the child's pid, or 0 when it could not be started; posix_spawn reports an error through
// its return value. The executable is taken as a path, without a search of PATH. argv only borrows
// the strings of `args`, which must stay unchanged until the spawn returns.
pid_t launch(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // A run's own lines go to its log, so the report's progress stays readable.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so stdout already points at the log when
    // stderr is joined to it.
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return err == 0 ? pid : 0;
}

// A missing file, broken JSON and JSON that is not an object all end the same way: `run` is
// replaced by a failure entry carrying the seed. The caller can thus rely on getting an object.
json readResult(const Worker& w, int status) {
    std::ifstream in(w.result);
    json run;
    try {
        if (in) run = json::parse(in);
    } catch (const std::exception&) {
    }
    if (!run.is_object()) {
        run = {{"seed", w.seed}, {"failure", "the run wrote no result (exit status " + std::to_string(status) + ")"}};
    }
    return run;
}

}  // namespace

json simulationTotals(const json& runs) {
    int wins = 0, failures = 0, settled = 0;
    double frames = 0, seconds = 0;
    std::map<int, int> lossesByWave, lostTo;
    struct CardStats {
        int taken = 0, wins = 0;
    };
    std::map<int, CardStats> cards, offered, bought;
    for (const json& r : runs) {
        // A failed run counts in "failures" and nowhere else, so the rates rest on settled runs
        // only: 10 runs with 2 failures and 4 wins give 4 / 8 = 0.5.
        if (r.contains("failure")) {
            ++failures;
            continue;
        }
        const bool won = r.value("won", false);
        ++settled;
        wins += won;
        frames += r.value("frames", 0.0);
        seconds += r.value("gameSeconds", 0.0);
        // A run that neither won nor ended still counts as settled but has no losing wave, so the
        // losses by wave may add up to less than settled minus wins.
        if (!won && r.value("ended", false)) {
            ++lossesByWave[r.value("wave", 0)];
            // The default of -1 stands for a run that names no enemy; id 0 is a real id and is
            // counted.
            if (const int by = r.value("lostTo", -1); by >= 0) ++lostTo[by];
        }
        // The first element of each entry is the card's id. Entries are counted one by one: a card
        // listed twice in a won run adds 2 to both taken and wins, unlike the allies below.
        for (const json& c : r.value("cards", json::array())) {
            CardStats& stats = cards[c.at(0).get<int>()];
            ++stats.taken;
            stats.wins += won;
        }
        // An ally counts once per run however often the run bought from it.
        for (const auto& [key, byAlly] : {std::pair{"alliesOffered", &offered}, std::pair{"alliesBought", &bought}}) {
            std::set<int> ids;
            for (const json& a : r.value(key, json::array())) ids.insert(a.get<int>());
            for (const int id : ids) {
                CardStats& stats = (*byAlly)[id];
                ++stats.taken;
                stats.wins += won;
            }
        }
    }
    json totals = {{"runs", runs.size()}, {"settled", settled}, {"wins", wins}, {"failures", failures}};
    totals["winRate"] = settled ? static_cast<double>(wins) / settled : 0.0;
    totals["meanFrames"] = settled ? frames / settled : 0.0;
    totals["meanGameSeconds"] = settled ? seconds / settled : 0.0;
    // JSON object keys must be strings, so wave and enemy numbers are converted. The object sorts
    // them as text, which puts "10" before "2".
    json byWave = json::object(), byEnemy = json::object();
    for (const auto& [wave, n] : lossesByWave) byWave[std::to_string(wave)] = n;
    for (const auto& [id, n] : lostTo) byEnemy[std::to_string(id)] = n;
    const auto byId = [](const std::map<int, CardStats>& stats) {
        json out = json::object();
        for (const auto& [id, c] : stats)
            out[std::to_string(id)] = {{"taken", c.taken},
                                       {"wins", c.wins},
                                       {"winRate", c.taken ? static_cast<double>(c.wins) / c.taken : 0.0}};
        return out;
    };
    totals["alliesOffered"] = byId(offered);
    totals["alliesBought"] = byId(bought);
    totals["lossesByWave"] = byWave;
    totals["lostTo"] = byEnemy;
    totals["cards"] = byId(cards);
    return totals;
}

int simulate(const SimulationSettings& s) {
    // hardware_concurrency may return 0 when the count is unknown; the max keeps at least one
    // place in the pool.
    const int jobs = s.jobs > 0 ? s.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::string pattern = (fs::temp_directory_path() / "idolguard-simulation-XXXXXX").string();
    // mkdtemp writes the folder's real name over the X's in place, so `pattern` has to be a
    // writable buffer and is copied into `scratch` only afterwards.
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "idolguard: no temporary folder for the simulation\n");
        return 1;
    }
    const fs::path scratch = pattern;
    if (const fs::path folder = fs::path(s.report).parent_path(); !folder.empty()) {
        // The error code is not looked at here: a folder that cannot be made shows up at the end,
        // when the report fails to open.
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<Worker> running;
    json runs = json::array();
    int next = 0, done = 0;
    while (done < s.runs) {
        while (next < s.runs && static_cast<int>(running.size()) < jobs) {
            // A seed list is indexed by run number, so it needs at least `runs` entries. The seed
            // also names the run's folder, so the seeds of one batch should differ.
            const std::uint32_t seed = s.seeds.empty() ? s.firstSeed + static_cast<std::uint32_t>(next)
                                                       : s.seeds[static_cast<std::size_t>(next)];
            ++next;
            const fs::path dir = scratch / ("run-" + std::to_string(seed));
            fs::create_directories(dir);
            Worker w{launch(runArguments(s, seed, dir), dir / "log.txt"), seed, dir / "result.json"};
            if (w.pid == 0) {
                runs.push_back({{"seed", seed}, {"failure", "the run could not be started"}});
                // A run that never started is done at once and takes no place in the pool, so the
                // inner loop goes straight on to the next seed.
                ++done;
                continue;
            }
            running.push_back(w);
        }
        // Reached when each launch of this pass failed. There is no child to wait for, and the
        // outer condition decides whether the batch is over.
        if (running.empty()) continue;
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        const auto it = std::find_if(running.begin(), running.end(), [&](const Worker& w) { return w.pid == ended; });
        // waitpid(-1) reports whichever child of the process ends, so a pid outside the pool is
        // passed over.
        if (it == running.end()) continue;
        json run = readResult(*it, status);
        if (run.contains("failure")) {
            // A broken run keeps its replay and log beside the report.
            const fs::path keep = fs::path(s.report).parent_path() / ("failure-" + std::to_string(it->seed));
            // With an error code, copy_file does not throw when a file is absent, so a run that
            // left only its log still has that log kept.
            std::error_code ec;
            fs::create_directories(keep, ec);
            for (const char* file : {"replay.json", "log.txt", "replay.json.png"})
                fs::copy_file(it->result.parent_path() / file, keep / file, fs::copy_options::overwrite_existing, ec);
            run["kept"] = keep.string();
        }
        runs.push_back(std::move(run));
        std::error_code ec;
        // The folder goes as soon as the run is read, so scratch space grows with the pool and not
        // with the batch. This must come after the copies above and before the erase, which
        // invalidates `it`.
        fs::remove_all(it->result.parent_path(), ec);
        running.erase(it);
        ++done;
        // Progress appears about twenty times per batch: every 5 runs for 100, and every run for
        // 7, where 7 / 20 gives 0 and the max makes it 1.
        if (done % std::max(1, s.runs / 20) == 0 || done == s.runs)
            std::fprintf(stderr, "simulated %d of %d runs\n", done, s.runs);
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Runs are gathered in the order they finish, which varies with the load; sorting by seed
    // gives the report a steady order.
    std::sort(runs.begin(), runs.end(), [](const json& a, const json& b) { return a.value("seed", 0u) < b.value("seed", 0u); });
    // The speed is per pool place: 100 runs in 50 s with 4 jobs give 100 / 50 / 4 = 0.5. `jobs` is
    // the resolved number, not the 0 that may have been asked for.
    json report = {{"settings",
                    {{"runs", s.runs}, {"mode", s.mode}, {"difficulty", s.difficulty}, {"talents", s.talents}, {"firstSeed", s.firstSeed},
                     {"waveBound", s.waveBound}, {"jobs", jobs}}},
                   {"seconds", seconds},
                   {"runsPerSecondPerCore", seconds > 0 ? s.runs / seconds / jobs : 0.0},
                   {"runs", runs}};
    report["totals"] = simulationTotals(runs);
    std::ofstream out(s.report, std::ios::trunc);
    out << report.dump(1) << '\n';
    if (!out) {
        std::fprintf(stderr, "idolguard: could not write the report %s\n", s.report.c_str());
        return 1;
    }
    const json& t = report["totals"];
    std::fprintf(stderr, "%d runs in %.1f s on %d cores: %d won (%.0f%%), %d broke a rule; report in %s\n", s.runs,
                 seconds, jobs, t["wins"].get<int>(), 100 * t["winRate"].get<double>(), t["failures"].get<int>(),
                 s.report.c_str());
    return t["failures"].get<int>() == 0 ? 0 : 1;
}

}  // namespace bot
