// Trigger contacts under the battle's load: enemies walking in on the statue, projectiles
// flying out through them.
//
// BM_Battle: one benchmark repetition is one frame of the 600-frame run (the run carries on
// from one repetition to the next and starts again after 600 frames), so Google Benchmark's
// median over the repetitions is the median cost of a frame: movement, contact step and
// event dispatch, all through Scene::frame. 1800 repetitions: three whole runs.
// BM_Step: the contact step alone, against the number of colliders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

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
        "  the median row is the median frame. BM_Step/N: the contact step alone.\n",
        kFrames, static_cast<int>(1 / kFrameSeconds + 0.5f), kSeed,
        static_cast<double>(eng::TriggerWorld().cellSize()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
