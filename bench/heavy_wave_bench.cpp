// The "heavy wave" scenario: the real game, headless, a story battle moved to wave 16 and kept
// full every frame by a driver (N enemies with 1e9 health, topped up with rank-0 soldiers should
// any fall; P piercing shots of skill 3009; Z = N / 10 lasting zones; the statue at full
// health), measured whole frame by whole frame.
//
// BM_HeavyWave/N/draw: one repetition is one frame (App::frame: every component, routine,
// tween, contact and destroy, and with draw=1 the drawing into the offscreen 1280x720 picture).
// Only the frame is timed, not the driver's top-up before it. The battle carries on from one
// repetition to the next, so the median and mean rows are those of the measured frames; the
// counters are what was alive, taken after each frame.
//
// At the end of each run it prints the scene's state hash: two builds that print the same
// hashes played the same battle, frame for frame. --heavy_warmup=F and --heavy_frames=F shorten
// the run (for a slow build, or for hashes only); the defaults are the scenario's 240 and 600.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/app.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/physics/trigger_world.h"
#include "engine/scene/scene_hash.h"
#include "game/battle/game_control.h"
#include "game/battle/statue_obj.h"
#include "game/home/start_control.h"
#include "game/powers/bullet_control.h"
#include "game/powers/circle_control.h"
#include "game/units/enemy_obj.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSeed = 7;
constexpr int kWaveBefore = 15;   // the next wave begun is wave 16
constexpr int kShotSkill = 3009;  // a straight piercing shot
constexpr int kEnemyHealth = 1'000'000'000;
// The zones: circles of the plain size that last a few seconds and hit every half second.
constexpr float kZoneSeconds = 4;
constexpr float kZoneTick = 0.5f;
constexpr int kZoneBaseDamage = 100;
// Soldiers enter on the battle's own arc, above the statue.
constexpr eng::Vec2 kArcCentre{0, -7.5f};
constexpr float kArcRadius = 17;

int gWarmupFrames = 240;
int gMeasuredFrames = 600;

eng::Vec2 onArc(int degrees, float radius) {
    const float r = static_cast<float>(degrees) * std::numbers::pi_v<float> / 180;
    return {std::cos(r) * radius + kArcCentre.x, std::sin(r) * radius + kArcCentre.y};
}

struct Alive {
    int enemies = 0, projectiles = 0, zones = 0, nodes = 0;
    std::size_t colliders = 0, contacts = 0;
};

class HeavyWave {
public:
    HeavyWave(int crowd, bool draw)
        : crowd_(crowd), draw_(draw),
          dir_(fs::temp_directory_path() / ("idolguard-heavy-wave-" + std::to_string(crowd) + "-" +
                                            std::to_string(draw) + "-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        app::Options o;
        o.headless = true;
        o.seed = kSeed;
        o.dataDir = (dir_ / "data").string();
        // A headless run with a screenshot to take keeps an offscreen picture and draws each frame.
        if (draw) o.screenshot = (dir_ / "last.png").string();
        game_ = std::make_unique<app::App>(o);
    }
    ~HeavyWave() {
        game_.reset();
        fs::remove_all(dir_);
    }

    bool start() {
        if (!game_->init()) return fail("the game did not start");
        if (draw_ && !game_->hasPicture()) return fail("no offscreen GL for the drawing run");
        eng::Node* home = game_->scene().find("startGame");
        auto* sc = home ? home->getComponent<game::startControl>() : nullptr;
        if (!sc) return fail("no home controller");
        sc->startUp(false);
        sc->guideStep = 3;
        sc->gameMode = 0;
        gc_ = sc->createBattle({}, false);
        if (!gc_) return fail("no battle");
        battle_ = gc_->handleAs<game::gameControl>();
        frames(1);
        gc_->waveNum = kWaveBefore;
        gc_->inBattle = false;
        gc_->newWave();
        frames(1);
        gc_->closeNewWaveTips();
        for (int i = 0; i < gWarmupFrames && ok(); ++i) {
            keepFull();
            frames(1);
        }
        return ok() || fail("the battle ended during the warm-up");
    }

    // The driver's top-up, then one timed frame; seconds of the frame alone.
    double frame() {
        keepFull();
        const auto t0 = std::chrono::steady_clock::now();
        game_->frame(app::App::kHeadlessFrameTime);
        const auto t1 = std::chrono::steady_clock::now();
        ++measured_;
        return std::chrono::duration<double>(t1 - t0).count();
    }

    bool ok() const { return battle_ && gc_->inBattle; }
    int measured() const { return measured_; }
    const std::string& failure() const { return failure_; }
    std::uint64_t stateHash() { return eng::hashScene(game_->scene()); }

    Alive alive() {
        Alive a;
        a.enemies = aliveEnemies();
        a.projectiles = aliveProjectiles();
        a.zones = static_cast<int>(zones_.size());
        game_->scene().root().forEach([&](eng::Node&) { ++a.nodes; }, true);
        const eng::TriggerStats& s = game_->scene().physics().stats();
        a.colliders = s.colliders;
        a.contacts = s.contacts;
        return a;
    }

private:
    bool fail(const char* why) {
        failure_ = why;
        return false;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game_->frame(app::App::kHeadlessFrameTime);
    }

    void keepFull() {
        if (!ok()) return;
        if (game::statueObj* statue = gc_->statueNow.get()) statue->bloodNow = statue->bloodMax;
        for (int missing = crowd_ - aliveEnemies(); missing > 0; --missing) {
            const eng::Vec2 at = onArc(rng_.wholeDegrees(30, 150), kArcRadius);
            gc_->setAEnemy(0, {at.x, at.y, 0});
        }
        for (const auto& e : gc_->enemyNow)
            if (e && e->bloodMax != kEnemyHealth) e->bloodMax = e->bloodNow = kEnemyHealth;
        const eng::Vec2 statue = gc_->statueNow ? gc_->statueNow->node().position().xy() : eng::Vec2{};
        for (int missing = crowd_ - aliveProjectiles(); missing > 0; --missing)
            gc_->castSkill({kShotSkill, 1}, statue, statue + onArc(rng_.wholeDegrees(30, 150), 12) - kArcCentre, 1);
        std::erase_if(zones_, [](const eng::Handle<eng::Node>& z) { return !z || z->destroyPending(); });
        for (int missing = crowd_ / 10 - static_cast<int>(zones_.size()); missing > 0; --missing) openZone();
    }

    void openZone() {
        eng::Node* parent = gc_->bulletParent();
        if (!parent) return;
        const eng::Vec2 at{static_cast<float>(rng_.range(-800, 800)) / 100,
                           static_cast<float>(rng_.range(-200, 500)) / 100};
        eng::Handle<game::gameControl> battle = battle_;
        const std::size_t before = parent->childCount();
        gc_->areaEffect(-1, 1, at, 1, 0, 1, kZoneSeconds, kZoneTick, [battle](eng::Node& unit) {
            auto* e = unit.getComponent<game::enemyObj>();
            if (battle && e) e->changeBlood(0, battle->countDamage(kZoneBaseDamage, 2, -1, true));
        });
        if (parent->childCount() > before) zones_.push_back(parent->child(parent->childCount() - 1)->handle());
    }

    int aliveEnemies() const {
        int n = 0;
        for (const auto& e : gc_->enemyNow)
            if (e && !e->isDead() && !e->node().destroyPending()) ++n;
        return n;
    }
    int aliveProjectiles() const {
        eng::Node* parent = gc_->bulletParent();
        int n = 0;
        if (!parent) return 0;
        for (std::size_t i = 0; i < parent->childCount(); ++i) {
            eng::Node* c = parent->child(i);
            if (!c->destroyPending() && c->getComponent<game::bulletControl>()) ++n;
        }
        return n;
    }

    int crowd_;
    bool draw_;
    fs::path dir_;
    std::unique_ptr<app::App> game_;
    game::gameControl* gc_ = nullptr;
    eng::Handle<game::gameControl> battle_;
    eng::Rng rng_{kSeed};
    std::vector<eng::Handle<eng::Node>> zones_;
    int measured_ = 0;
    std::string failure_;
};

std::unique_ptr<HeavyWave> gWave;
int gCrowd = -1;
bool gDraw = false;

void BM_HeavyWave(benchmark::State& state) {
    const int crowd = static_cast<int>(state.range(0));
    const bool draw = state.range(1) != 0;
    if (!gWave || gCrowd != crowd || gDraw != draw) {
        gWave.reset();
        gWave = std::make_unique<HeavyWave>(crowd, draw);
        gCrowd = crowd;
        gDraw = draw;
        if (!gWave->start()) {
            state.SkipWithError(gWave->failure().c_str());
            gWave.reset();
            return;
        }
    }
    for (auto _ : state) state.SetIterationTime(gWave->frame());
    const Alive a = gWave->alive();
    state.counters["enemies"] = a.enemies;
    state.counters["projectiles"] = a.projectiles;
    state.counters["zones"] = a.zones;
    state.counters["nodes"] = a.nodes;
    state.counters["colliders"] = static_cast<double>(a.colliders);
    state.counters["contacts"] = static_cast<double>(a.contacts);
    if (!gWave->ok()) {
        state.SkipWithError("the battle ended");
        gWave.reset();
        return;
    }
    if (gWave->measured() == gMeasuredFrames) {
        std::printf("  N=P=%d Z=%d draw=%d: state hash after %d + %d frames: %016" PRIx64 "\n", crowd,
                    crowd / 10, draw ? 1 : 0, gWarmupFrames, gMeasuredFrames, gWave->stateHash());
        std::fflush(stdout);
        gWave.reset();
    }
}

void crowds(benchmark::internal::Benchmark* b) {
    for (int draw : {0, 1})
        for (int n : {100, 300, 600, 1000}) b->Args({n, draw});
}

bool takeIntFlag(const char* arg, const char* name, int& value) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    value = std::atoi(arg + n + 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i)
        if (!takeIntFlag(argv[i], "--heavy_warmup", gWarmupFrames) &&
            !takeIntFlag(argv[i], "--heavy_frames", gMeasuredFrames))
            argv[kept++] = argv[i];
    argc = kept;
    eng::log::setMinimumLevel(eng::log::Level::error);
    std::printf(
        "heavy wave: a late battle kept full\n"
        "  The game headless, frame time 1/60 s, seed %u: a story battle moved to wave %d. Before\n"
        "  every frame: N enemies (health %d, rank-0 soldiers spawned should any fall), P shots\n"
        "  of skill %d, Z = N / 10 lasting zones (circle, %.0f s, a hit every %.1f s), the statue\n"
        "  at full health. %d frames of warm-up, then %d measured.\n"
        "  BM_HeavyWave/N/draw: one repetition = one whole frame (draw=1: drawn into the\n"
        "  offscreen 1280x720 picture, every frame); the median and mean rows are the frames'.\n",
        kSeed, kWaveBefore + 1, kEnemyHealth, kShotSkill, static_cast<double>(kZoneSeconds),
        static_cast<double>(kZoneTick), gWarmupFrames, gMeasuredFrames);
    benchmark::RegisterBenchmark("BM_HeavyWave", BM_HeavyWave)
        ->Apply(crowds)
        ->Iterations(1)
        ->Repetitions(gMeasuredFrames)
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
