// Trigger contacts under the battle's load: enemies walking in on the statue, projectiles
// flying out through them.
//
// BM_Battle: one benchmark repetition is one frame of the 600-frame run (the run carries on
// from one repetition to the next and starts again after 600 frames), so Google Benchmark's
// median over the repetitions is the median cost of a frame: movement, contact step and
// event dispatch, all through Scene::frame. 1800 repetitions: three whole runs.
// BM_Step: the contact step alone, against the number of colliders.
// BM_LeanGrid: the same battle without the engine, as a yardstick: positions in contiguous
// arrays, a dense grid of cells about the colliders' size rebuilt each frame by counting sort,
// each projectile tested against the enemies of its 3x3 cells, begins found by diffing sorted
// pair lists. Its begin count should match BM_Battle's (up to a rare float rounding of the
// transform).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/trigger_world.h"
#include "engine/scene/scene.h"

namespace {

using eng::Vec2;

constexpr int kFrames = 600;
constexpr float kFrameSeconds = 1.0f / 60;
constexpr std::uint32_t kSeed = 7;
constexpr int kRunsPerBenchmark = 3;

// Walks straight at the statue and stops at its own distance.
class Walker : public eng::Component {
public:
    float speed = 1;
    float stopAt = 3;
    void update() override {
        const eng::Vec3 p = node().localPosition();
        const Vec2 at = p.xy();
        const float d = at.length();
        if (d <= stopAt) return;
        const float next = std::max(stopAt, d - speed * deltaTime());
        const Vec2 moved = at * (next / d);
        node().setLocalPosition({moved.x, moved.y, p.z});
    }
};

// Flies straight out and starts again at the statue once past the battle's edge.
class Projectile : public eng::Component {
public:
    Vec2 velocity;
    void update() override {
        const eng::Vec3 p = node().localPosition();
        Vec2 at = p.xy() + velocity * deltaTime();
        if (at.length() > 22) at = {};
        node().setLocalPosition({at.x, at.y, p.z});
    }
};

struct Battle {
    int enemies, projectiles;
    eng::Scene scene{kSeed};
    int frame = 0;
    long long begins = 0;

    Battle(int e, int p) : enemies(e), projectiles(p) {
        eng::TriggerWorld& world = scene.physics();
        world.setDefaultCollides(false);
        world.setCollides("selfBullet", "enemy", true);
        eng::Rng rng(kSeed);
        for (int i = 0; i < e; ++i) {
            const float ring = rng.range(17.0f, 21.0f);
            const int degrees = rng.wholeDegrees(30, 150);
            auto& n = scene.createNode("enemy");
            n.setTag("enemy");
            const Vec2 at = eng::rotated({ring, 0}, static_cast<float>(degrees));
            n.setLocalPosition({at.x, at.y, 0});
            auto& walk = n.addComponent<Walker>();
            walk.speed = rng.range(1.0f, 2.0f);
            walk.stopAt = rng.range(2.0f, 4.0f);
            n.addComponent<eng::CircleCollider>().radius = 0.4f;
        }
        for (int i = 0; i < p; ++i) {
            const int degrees = rng.wholeDegrees(0, 359);
            const float speed = rng.range(8.0f, 12.0f);
            auto& n = scene.createNode("projectile");
            n.setTag("selfBullet");
            n.addComponent<Projectile>().velocity =
                eng::rotated({speed, 0}, static_cast<float>(degrees));
            n.addComponent<eng::CircleCollider>().radius = 0.25f;
        }
    }

    void step() {
        scene.frame(kFrameSeconds);
        begins += static_cast<long long>(scene.physics().stats().begins);
        ++frame;
    }
};

std::unique_ptr<Battle> gBattle;
int gRun = 0;

void BM_Battle(benchmark::State& state) {
    const int e = static_cast<int>(state.range(0)), p = static_cast<int>(state.range(1));
    if (!gBattle || gBattle->enemies != e || gBattle->projectiles != p)
        gBattle = std::make_unique<Battle>(e, p);  // set up outside the timed loop
    for (auto _ : state) gBattle->step();
    const eng::TriggerStats& s = gBattle->scene.physics().stats();
    state.counters["colliders"] = static_cast<double>(s.colliders);
    state.counters["begins"] = static_cast<double>(s.begins);  // this frame's; mean x 600 = run
    state.counters["tested"] = static_cast<double>(s.candidatePairs);
    if (gBattle->frame == kFrames) {
        gRun = gRun % kRunsPerBenchmark + 1;
        std::printf("  E=%d P=%d: run %d of %d: %lld contact begins in %d frames\n", e, p, gRun,
                    kRunsPerBenchmark, gBattle->begins, kFrames);
        gBattle.reset();
    }
}

BENCHMARK(BM_Battle)
    ->Args({300, 300})
    ->Args({100, 100})
    ->Args({1000, 1000})
    ->Args({3000, 3000})
    ->Iterations(1)
    ->Repetitions(kFrames* kRunsPerBenchmark)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The battle in plain arrays; see the header.
class LeanGrid {
public:
    LeanGrid(int e, int p) {
        eng::Rng rng(kSeed);  // the same draws in the same order as Battle
        for (int i = 0; i < e; ++i) {
            const float ring = rng.range(17.0f, 21.0f);
            const int degrees = rng.wholeDegrees(30, 150);
            const Vec2 at = eng::rotated({ring, 0}, static_cast<float>(degrees));
            ex_.push_back(at.x);
            ey_.push_back(at.y);
            speed_.push_back(rng.range(1.0f, 2.0f));
            stopAt_.push_back(rng.range(2.0f, 4.0f));
        }
        for (int i = 0; i < p; ++i) {
            const int degrees = rng.wholeDegrees(0, 359);
            const float speed = rng.range(8.0f, 12.0f);
            const Vec2 v = eng::rotated({speed, 0}, static_cast<float>(degrees));
            px_.push_back(0);
            py_.push_back(0);
            vx_.push_back(v.x);
            vy_.push_back(v.y);
        }
        cellStart_.resize(kCells * kCells + 1);
        cellOfEnemy_.resize(ex_.size());
        sorted_.resize(ex_.size());
    }

    void step() {
        move();
        bin();
        collide();
        ++frame;
    }

    int frame = 0;
    long long begins = 0;
    std::size_t beginsThisFrame = 0, contacts = 0;

private:
    static constexpr float kCell = 1.0f;       // the pair's reach is 0.4 + 0.25
    static constexpr float kOrigin = -23.0f;   // the field lies within radius 22
    static constexpr int kCells = 46;
    static constexpr float kReach = 0.4f + 0.25f;

    static int cellIndex(float v) {
        return std::clamp(static_cast<int>((v - kOrigin) / kCell), 0, kCells - 1);
    }

    void move() {
        for (std::size_t i = 0; i < ex_.size(); ++i) {
            const float d = std::sqrt(ex_[i] * ex_[i] + ey_[i] * ey_[i]);
            if (d <= stopAt_[i]) continue;
            const float k = std::max(stopAt_[i], d - speed_[i] * kFrameSeconds) / d;
            ex_[i] *= k;
            ey_[i] *= k;
        }
        for (std::size_t i = 0; i < px_.size(); ++i) {
            px_[i] += vx_[i] * kFrameSeconds;
            py_[i] += vy_[i] * kFrameSeconds;
            if (px_[i] * px_[i] + py_[i] * py_[i] > 22 * 22) px_[i] = py_[i] = 0;
        }
    }

    void bin() {
        std::fill(cellStart_.begin(), cellStart_.end(), 0);
        for (std::size_t i = 0; i < ex_.size(); ++i) {
            cellOfEnemy_[i] = cellIndex(ey_[i]) * kCells + cellIndex(ex_[i]);
            ++cellStart_[static_cast<std::size_t>(cellOfEnemy_[i]) + 1];
        }
        for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
        cursor_.assign(cellStart_.begin(), cellStart_.end() - 1);
        for (std::size_t i = 0; i < ex_.size(); ++i)
            sorted_[cursor_[static_cast<std::size_t>(cellOfEnemy_[i])]++] = static_cast<std::uint32_t>(i);
    }

    void collide() {
        now_.clear();
        for (std::size_t p = 0; p < px_.size(); ++p) {
            const int cx = cellIndex(px_[p]), cy = cellIndex(py_[p]);
            for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, kCells - 1); ++y)
                for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, kCells - 1); ++x) {
                    const auto c = static_cast<std::size_t>(y * kCells + x);
                    for (std::uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
                        const std::uint32_t e = sorted_[k];
                        const float dx = ex_[e] - px_[p], dy = ey_[e] - py_[p];
                        if (dx * dx + dy * dy <= kReach * kReach)
                            now_.push_back((std::uint64_t{e} << 32) | static_cast<std::uint32_t>(p));
                    }
                }
        }
        std::sort(now_.begin(), now_.end());
        beginsThisFrame = 0;
        for (std::size_t i = 0, j = 0; i < now_.size(); ++i) {
            while (j < before_.size() && before_[j] < now_[i]) ++j;
            if (j == before_.size() || before_[j] != now_[i]) ++beginsThisFrame;
        }
        begins += static_cast<long long>(beginsThisFrame);
        contacts = now_.size();
        before_.swap(now_);
    }

    std::vector<float> ex_, ey_, speed_, stopAt_, px_, py_, vx_, vy_;
    std::vector<std::uint32_t> cellStart_, cursor_, sorted_;
    std::vector<int> cellOfEnemy_;
    std::vector<std::uint64_t> now_, before_;
};

std::unique_ptr<LeanGrid> gLean;
int gLeanRun = 0;

void BM_LeanGrid(benchmark::State& state) {
    const int e = static_cast<int>(state.range(0)), p = static_cast<int>(state.range(1));
    if (!gLean) gLean = std::make_unique<LeanGrid>(e, p);
    for (auto _ : state) gLean->step();
    state.counters["begins"] = static_cast<double>(gLean->beginsThisFrame);
    state.counters["contacts"] = static_cast<double>(gLean->contacts);
    if (gLean->frame == kFrames) {
        gLeanRun = gLeanRun % kRunsPerBenchmark + 1;
        std::printf("  lean grid E=%d P=%d: run %d of %d: %lld contact begins in %d frames\n", e, p,
                    gLeanRun, kRunsPerBenchmark, gLean->begins, kFrames);
        gLean.reset();
    }
}

BENCHMARK(BM_LeanGrid)
    ->Args({300, 300})
    ->Args({100, 100})
    ->Args({1000, 1000})
    ->Args({3000, 3000})
    ->Iterations(1)
    ->Repetitions(kFrames* kRunsPerBenchmark)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The contact step alone: the battle's mix at N colliders, halfway through the run (enemies
// bunched at the statue), stepped again and again without moving.
void BM_Step(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Battle battle(n / 2, n - n / 2);
    for (int i = 0; i < kFrames / 2; ++i) battle.step();
    eng::TriggerWorld& world = battle.scene.physics();
    for (auto _ : state) world.step();
    const eng::TriggerStats& s = world.stats();
    state.counters["colliders"] = static_cast<double>(s.colliders);
    state.counters["tested"] = static_cast<double>(s.candidatePairs);
    state.counters["contacts"] = static_cast<double>(s.contacts);
    state.counters["ns/collider"] = benchmark::Counter(
        static_cast<double>(s.colliders),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Step)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf(
        "triggers: enemies walking in, projectiles flying out\n"
        "  E enemies start on a ring of radius uniform in 17..21 around the statue at the\n"
        "  origin, at whole-degree angles uniform in 30..150, walk straight at the origin at\n"
        "  1..2 units/s and stop at a distance uniform in 2..4. P projectiles start at the\n"
        "  origin at whole degrees uniform in 0..359, 8..12 units/s, and restart at the origin\n"
        "  past radius 22. Enemy collider: circle r 0.4; projectile: circle r 0.25. Only\n"
        "  projectile-enemy pairs report (tags). %d frames of 1/%d s; seed %u; cell size %.1f.\n"
        "  BM_Battle/E/P: one repetition = one frame (movement + contact step + dispatch);\n"
        "  the median row is the median frame. BM_Step/N: the contact step alone.\n"
        "  BM_LeanGrid/E/P: the same battle in plain arrays and a dense grid, the yardstick.\n",
        kFrames, static_cast<int>(1 / kFrameSeconds + 0.5f), kSeed,
        static_cast<double>(eng::TriggerWorld().cellSize()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
