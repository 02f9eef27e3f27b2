/*
 * Runs the rain and snow effects in a real scene at a fixed step of 1/60 s, draws them through a
 * camera into a list of quads, and checks those quads along with the counts and levels the effects
 * report. Bodies shared by both effects are templates that reach what differs, field names and
 * presets, through a traits type. Other tests cover what only one effect has, loading fields from
 * JSON, and the pixels the GL renderer produces. Global operator new and delete are replaced for
 * the whole program, with a counter that runs only while a test switches it on.
 */
#include "engine/fx/fx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engine/platform/window.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/fields.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

// Counts allocations while asked to, so a test can check a warmed-up effect allocates nothing.
// Every form is replaced, so whatever a library allocates with, it frees with the same pair.
namespace {
// On only around the measured frames in NothingAllocatedPerFrameOnceWarm, so allocations made by
// the test framework or by other tests stay out of the count.
bool gCountAllocations = false;
long gAllocations = 0;

// Returns null on failure: the nothrow operators hand that on, and allocateOrThrow turns it into
// bad_alloc. An `align` of 0 means the caller asked for nothing special. The count goes up before
// the attempt, so a failed request is counted too.
void* allocate(std::size_t size, std::size_t align = 0) noexcept {
    if (gCountAllocations) ++gAllocations;
    // malloc(0) may return null, which allocateOrThrow would take for exhausted memory, while
    // operator new must give a real pointer even for size 0.
    if (size == 0) size = 1;
    // malloc already aligns for max_align_t, so only stricter requests need the path below.
    if (align <= alignof(std::max_align_t)) return std::malloc(size);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc requires: 100 bytes
    // at alignment 64 become 163 / 64 = 2 blocks, so 128 bytes.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}
void* allocateOrThrow(std::size_t size, std::size_t align = 0) {
    if (void* p = allocate(size, align)) return p;
    throw std::bad_alloc();
}
}  // namespace

// g++ sees free() meet a pointer from an operator new once these are inlined into each other; here
// that is the point, both ends being ours.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    return allocateOrThrow(n);
}
void* operator new[](std::size_t n) {
    return allocateOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    return allocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a));
}
// Memory from malloc and from aligned_alloc is both released with free, so every form of delete
// can ignore its size and alignment arguments. Null needs no check, since free(nullptr) does
// nothing.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using eng::Camera;
using eng::DrawList;
using eng::DrawQuad;
using eng::RainEffect;
using eng::Rect;
using eng::Scene;
using eng::SnowEffect;
using eng::Vec2;

// seconds() assumes the same 60 frames to the second, so the two must change together.
constexpr float kFrame = 1.0f / 60;
constexpr Vec2 kScreen{1280, 720};
// World units per art pixel. With a camera half height of 12, 720 screen pixels span 24 units, or
// 30 a unit, so one art pixel is 3 screen pixels wide.
constexpr float kArtPixel = 0.1f;

// Frames of simulated time.
constexpr int seconds(float s) {
    // Adding a half rounds to the nearest frame where the cast alone would cut down: seconds(1.5f)
    // is 90. This holds for durations of zero or more.
    return static_cast<int>(s * 60 + 0.5f);
}

// Axis-aligned box around the four corners, taken by minimum and maximum so the order of the
// corners does not matter. The y axis points up, so the result's y is the bottom edge.
Rect bounds(const DrawQuad& q) {
    const float x0 =
        std::min({q.v[0].position.x, q.v[1].position.x, q.v[2].position.x, q.v[3].position.x});
    const float x1 =
        std::max({q.v[0].position.x, q.v[1].position.x, q.v[2].position.x, q.v[3].position.x});
    const float y0 =
        std::min({q.v[0].position.y, q.v[1].position.y, q.v[2].position.y, q.v[3].position.y});
    const float y1 =
        std::max({q.v[0].position.y, q.v[1].position.y, q.v[2].position.y, q.v[3].position.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

// Moves each side out by `by`, which is why the width and height grow by twice that.
Rect grow(const Rect& r, float by) {
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// Edges that coincide count as inside.
bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Opacity-weighted area of everything drawn: how much of the battlefield the weather covers.
float coverage(const DrawList& list) {
    float sum = 0;
    for (const DrawQuad& q : list.quads()) {
        const Rect b = bounds(q);
        // The first corner's alpha stands for the whole quad. Overlapping quads are each added in
        // full, so the sum can exceed the area of the view; it is meant for comparing pictures,
        // not as a fraction.
        sum += b.width * b.height * q.v[0].color.a;
    }
    return sum;
}

// One weather component in a real scene, drawn through a camera after every frame as the
// world pass does.
template <class Effect>
struct WeatherScene {
    Scene scene;
    Camera camera;
    // Both pointers refer to objects that live in `scene`. Once the node is destroyed and the
    // frame has ended they dangle, and so draw() and run() may no longer be called.
    eng::Node* node = nullptr;
    Effect* fx = nullptr;
    DrawList list;

    explicit WeatherScene(std::uint32_t seed = 7) : scene(seed) {
        node = &scene.createNode("weather");
        fx = &node->addComponent<Effect>();
    }
    // Rebuilds the list from empty with the camera as it is now, so a test may move the camera
    // between frames. The returned reference is to `list`, which the next call overwrites; a test
    // that wants to keep a picture has to copy it.
    const DrawList& draw() {
        list.clear();
        list.toScreen = camera.worldToScreenMatrix(kScreen);
        eng::DrawContext context;
        context.camera = &camera;
        context.screen = kScreen;
        fx->drawWorld(list, context);
        return list;
    }
    // Frames with a draw after each; the last frame's picture stays in `list`.
    void run(int frames) {
        // With `frames` at 0 nothing is redrawn and the earlier picture stays, which
        // heightAfter(1, 0) in FollowsScaledTime relies on.
        for (int i = 0; i < frames; ++i) {
            scene.frame(kFrame);
            draw();
        }
    }
    // The camera's position is the centre of the view, so half the size is taken off to reach the
    // lower left corner.
    Rect view() const {
        const Vec2 size = camera.viewSize(kScreen);
        return {camera.position.x - size.x / 2, camera.position.y - size.y / 2, size.x, size.y};
    }
};

// What the shared tests need to know of each effect.
template <class Effect>
struct Kind;

// The presets below set only target values. What is drawn eases towards them over the following
// frames unless the test calls snapToTargets(). None of them touches `master`.
template <>
struct Kind<RainEffect> {
    // Pairs a field that callers set with the eased level that shown() reports for it, so one loop
    // can drive and watch every field.
    struct Field {
        const char* name;
        float RainEffect::*value;
        float RainEffect::Levels::*shown;
    };
    // The field that sets how many particles there are, under one name for both effects.
    static constexpr float RainEffect::*amount = &RainEffect::rain;
    static constexpr std::array<Field, 5> fields{{
        {"master", &RainEffect::master, &RainEffect::Levels::master},
        {"rain", &RainEffect::rain, &RainEffect::Levels::rain},
        {"fog", &RainEffect::fog, &RainEffect::Levels::fog},
        {"lightning", &RainEffect::lightning, &RainEffect::Levels::lightning},
        {"wind", &RainEffect::wind, &RainEffect::Levels::wind},
    }};
    // Everything on, lightning included.
    static void stormy(RainEffect& e) {
        e.rain = 1;
        e.fog = 1;
        e.lightning = 1;
        e.wind = 0.6f;
    }
    // Everything that draws steadily, without the random flashes.
    static void steady(RainEffect& e) {
        e.rain = 0.8f;
        e.fog = 0.6f;
        e.lightning = 0;
        e.wind = 0.3f;
    }
    // Exactly one streak and nothing else.
    static void single(RainEffect& e) {
        // Many tests also use this preset as a blank slate: they call it, then raise only the
        // field they are about, overwriting this value where even one streak would disturb the
        // measurement.
        e.rain = 1.0f / RainEffect::kMaxDrops;
        e.fog = 0;
        e.lightning = 0;
        e.wind = 0;
        e.splashes = false;
    }
};

// Member names must match those of the rain specialisation, because the shared test bodies use
// them through `K` without knowing which effect they have.
template <>
struct Kind<SnowEffect> {
    struct Field {
        const char* name;
        float SnowEffect::*value;
        float SnowEffect::Levels::*shown;
    };
    static constexpr float SnowEffect::*amount = &SnowEffect::snow;
    static constexpr std::array<Field, 5> fields{{
        {"master", &SnowEffect::master, &SnowEffect::Levels::master},
        {"snow", &SnowEffect::snow, &SnowEffect::Levels::snow},
        {"fog", &SnowEffect::fog, &SnowEffect::Levels::fog},
        {"snowLevel", &SnowEffect::snowLevel, &SnowEffect::Levels::snowLevel},
        {"wind", &SnowEffect::wind, &SnowEffect::Levels::wind},
    }};
    static void stormy(SnowEffect& e) {
        e.snow = 1;
        e.fog = 1;
        e.snowLevel = 1;
        e.wind = 0.6f;
    }
    // Snow has no random flashes to leave out, so its full-strength preset already draws steadily.
    static void steady(SnowEffect& e) { stormy(e); }
    static void single(SnowEffect& e) {
        e.snow = 1.0f / SnowEffect::kMaxFlakes;
        e.fog = 0;
        e.snowLevel = 0;
        e.wind = 0;
    }
};

// The tests both effects must pass: each runs for rain, then for snow.
#define WEATHER_TEST(Name)              \
    template <class TypeParam>          \
    void Name();                        \
    TEST(Weather, Name) {               \
        {                               \
            SCOPED_TRACE("RainEffect"); \
            Name<RainEffect>();         \
        }                               \
        {                               \
            SCOPED_TRACE("SnowEffect"); \
            Name<SnowEffect>();         \
        }                               \
    }                                   \
    template <class TypeParam>          \
    void Name()

// The braces after the macro become the body of a function template on TypeParam. A failed ASSERT
// returns only from that function, so snow is still tested when rain stops early.
WEATHER_TEST(MasterZeroDrawsNothing) {
    using K = Kind<TypeParam>;
    {
        WeatherScene<TypeParam> w;
        K::stormy(*w.fx);
        w.fx->master = 0;
        // Keeps the largest list of all 300 frames, so something drawn for a single frame is
        // caught as well.
        std::size_t most = 0;
        for (int i = 0; i < seconds(5); ++i) {
            w.run(1);
            most = std::max(most, w.list.quads().size());
        }
        EXPECT_EQ(most, 0u) << "never switched on";
        EXPECT_EQ(w.fx->activeParticles(), 0);
    }
    {
        WeatherScene<TypeParam> w;
        K::stormy(*w.fx);
        w.run(seconds(1));
        ASSERT_GT(w.list.quads().size(), 0u);
        w.fx->master = 0;
        // Switching off is a fade, so the effect gets 1.5 seconds to reach zero before the list
        // must be empty.
        w.run(seconds(1.5f));
        EXPECT_EQ(w.list.quads().size(), 0u) << "switched off after running";
        EXPECT_EQ(w.fx->activeParticles(), 0);
        w.fx->master = 1;
        w.run(seconds(1));
        EXPECT_GT(w.fx->activeParticles(), 0) << "and on again";
    }
}

WEATHER_TEST(ChangesEaseInRatherThanJump) {
    using K = Kind<TypeParam>;
    for (const auto& field : K::fields) {
        SCOPED_TRACE(field.name);
        WeatherScene<TypeParam> w;
        K::steady(*w.fx);
        // Snapping to 0 gives the first target, 1, a known start. The second target, 0, then
        // starts from the 1 on which the first pass has just been checked to land.
        w.fx->*field.value = 0;
        w.fx->snapToTargets();
        w.run(seconds(0.5f));
        ASSERT_EQ(w.fx->shown().*field.shown, 0.0f);

        for (const float target : {1.0f, 0.0f}) {
            w.fx->*field.value = target;
            w.run(1);
            const float first = w.fx->shown().*field.shown;
            // 1 - target is the level being left: 0 on the way to 1, and 1 on the way to 0. One
            // frame has to move it by more than nothing and by less than 0.3.
            EXPECT_GT(std::abs(first - (1 - target)), 0.0f) << "moves at once";
            EXPECT_LT(std::abs(first - (1 - target)), 0.3f) << "but only part of the way";
            float last = first;
            for (int i = 0; i < seconds(1.5f); ++i) {
                w.run(1);
                const float now = w.fx->shown().*field.shown;
                // The distance may stay equal as well as shrink, because a level that has arrived
                // remains at distance 0 for the rest of the loop.
                EXPECT_LE(std::abs(target - now), std::abs(target - last)) << "frame " << i;
                last = now;
            }
            EXPECT_EQ(last, target) << "lands exactly, so off is really off";
        }
    }
}

WEATHER_TEST(SwitchingOnFadesInWhatIsDrawn) {
    using K = Kind<TypeParam>;
    WeatherScene<TypeParam> settled;
    K::steady(*settled.fx);
    settled.run(seconds(2));
    // The reference: what the same preset covers after two seconds without any switching.
    const float full = coverage(settled.list);
    ASSERT_GT(full, 0);

    WeatherScene<TypeParam> w;
    K::steady(*w.fx);
    // Holding `master` at 0 from the first frame makes the ramp start from nothing shown.
    w.fx->master = 0;
    w.run(seconds(0.5f));
    w.fx->master = 1;
    std::vector<float> ramp;
    for (int i = 0; i < seconds(1.5f); ++i) {
        w.run(1);
        ramp.push_back(coverage(w.list));
    }
    EXPECT_GT(ramp.front(), 0);
    EXPECT_LT(ramp.front(), 0.25f * full) << "no pop on the first frame";
    // Compares frame 5 with frame 30 of the 90 recorded. Single neighbouring frames are not
    // compared, since moving particles make the covered area waver.
    EXPECT_LT(ramp[5], ramp[seconds(0.5f)]) << "still growing";
    EXPECT_NEAR(ramp.back(), full, 0.25f * full) << "arrives at the settled look";
}

WEATHER_TEST(StaysOverTheViewAsTheCameraMoves) {
    using K = Kind<TypeParam>;
    struct Move {
        const char* name;
        Vec2 perFrame;  // a pan
        Vec2 jump;      // once, at the start
        float size;     // the camera's half height after the jump
    };
    const Move moves[] = {
        {"still", {0, 0}, {0, 0}, 12},
        {"pan right", {0.15f, 0}, {0, 0}, 12},
        {"pan down and left", {-0.1f, -0.12f}, {0, 0}, 12},
        {"jump far away", {0, 0}, {250, -180}, 12},
        {"zoom out", {0, 0}, {0, 0}, 20},
        {"zoom in", {0, 0}, {3, 2}, 6},
    };
    constexpr float kMargin = 2;  // world units past the view's edges
    for (const Move& m : moves) {
        // Everything on, for the bounds; the particles alone, for how they spread.
        for (const bool particlesOnly : {false, true}) {
            SCOPED_TRACE(std::string(m.name) + (particlesOnly ? ", particles" : ", everything"));
            WeatherScene<TypeParam> w;
            K::stormy(*w.fx);
            // single() turns off everything but the particles and also drops them to one and the
            // wind to 0, so the amount and the wind have to be set again after it, in this order.
            if (particlesOnly) {
                K::single(*w.fx);
                w.fx->*K::amount = 1;
                w.fx->wind = 0.6f;
            }
            // Puts the full number of particles in place at once, so `before` is not read in the
            // middle of a fade.
            w.fx->snapToTargets();
            w.run(seconds(1));
            const int before = w.fx->activeParticles();
            // The jump and the zoom happen between two frames, so the very next picture must
            // already fit the new view; there is no grace period.
            w.camera.position.x += m.jump.x;
            w.camera.position.y += m.jump.y;
            w.camera.size = m.size;
            for (int i = 0; i < seconds(1); ++i) {
                // The camera moves before the frame is drawn, so w.view() below is the same view
                // the quads were drawn for.
                w.camera.position.x += m.perFrame.x;
                w.camera.position.y += m.perFrame.y;
                w.run(1);
                const Rect allowed = grow(w.view(), kMargin);
                for (const DrawQuad& q : w.list.quads())
                    ASSERT_TRUE(inside(bounds(q), allowed)) << "frame " << i;
            }
            // Particles must be carried along with the view, not dropped and made anew: the count
            // is the same after a pan, a jump or a zoom.
            EXPECT_EQ(w.fx->activeParticles(), before);
            if (!particlesOnly) continue;
            // Spread over the whole view, not piled in part of it: every cell of a 4x4 grid
            // holds a fair share.
            const Rect v = w.view();
            std::array<int, 16> cells{};
            int total = 0;
            for (const DrawQuad& q : w.list.quads()) {
                const Vec2 c = bounds(q).center();
                // A centre 60% of the way across gives 2.4 and lands in column 2. Particles may
                // lie in the margin just outside the view, and the clamp counts those in the
                // nearest edge cell.
                const int cx = std::clamp(static_cast<int>((c.x - v.x) / v.width * 4), 0, 3);
                const int cy = std::clamp(static_cast<int>((c.y - v.y) / v.height * 4), 0, 3);
                ++cells[static_cast<std::size_t>(cx + 4 * cy)];
                ++total;
            }
            // Evaluated left to right in integers: with 400 particles an even share is 25, and 25
            // * 4 / 10 = 10, so each cell must hold more than 40% of an even share.
            for (int n : cells) EXPECT_GT(n, total / 16 * 4 / 10);
        }
    }
}

WEATHER_TEST(DrawsOnTheArtPixelGrid) {
    using K = Kind<TypeParam>;
    WeatherScene<TypeParam> w;
    K::stormy(*w.fx);
    w.camera.position = {3.37f, -1.23f, -10};  // off the grid: the weather still keeps to it
    for (int i = 0; i < seconds(3); ++i) {
        w.run(1);
        const float viewWidth = w.view().width;
        for (const DrawQuad& q : w.list.quads()) {
            const Rect b = bounds(q);
            if (b.width >= viewWidth) continue;  // whole-view washes have no edges on screen
            for (const float edge : {b.x, b.y, b.x + b.width, b.y + b.height}) {
                // A grid edge divided by the art pixel is a whole number, give or take float
                // error. An edge that followed the camera to x = 3.37 would give 33.7 and fail by
                // 0.3, far beyond the 0.01 allowed.
                const float pixels = edge / kArtPixel;
                ASSERT_NEAR(pixels, std::round(pixels), 1e-2f) << "frame " << i;
            }
        }
    }
}

WEATHER_TEST(FollowsScaledTime) {
    using K = Kind<TypeParam>;
    // Where one particle is after `frames` frames at `timeScale` (its lowest drawn pixel).
    auto heightAfter = [](float timeScale, int frames) {
        // Each call builds a new scene with the same seed and runs the same five frames at normal
        // speed, so the particle is at the same place in all of them when the time scale changes.
        WeatherScene<TypeParam> w(11);
        K::single(*w.fx);
        w.fx->snapToTargets();
        w.run(5);
        w.scene.clock().setTimeScale(timeScale);
        w.run(frames);
        // The start value survives only if nothing is drawn. Then `start` and `normal` would be
        // equal, and the ASSERT_GT below would stop the test.
        float y = std::numeric_limits<float>::max();
        for (const DrawQuad& q : w.list.quads()) y = std::min(y, bounds(q).y);
        return y;
    };
    const float start = heightAfter(1, 0);
    const float normal = heightAfter(1, 40);
    // The particle has to travel at least five art pixels, or the comparisons below would pass for
    // one that hardly moves.
    ASSERT_GT(std::abs(normal - start), 0.5f);
    struct Case {
        float timeScale;
        int frames;
        float expected;  // the same scaled time lands in the same place
    };
    // 80 frames at 0.5 and 20 at 2 both make 40 frames of scaled time. Steps of different size can
    // round to neighbouring grid positions, hence a tolerance of one art pixel plus a little for
    // float error.
    for (const Case c : {Case{0, 40, start}, Case{0.5f, 80, normal}, Case{2, 20, normal}})
        EXPECT_NEAR(heightAfter(c.timeScale, c.frames), c.expected, 1.01f * kArtPixel)
            << c.timeScale;
}

WEATHER_TEST(TimeScaleZeroFreezesThePicture) {
    using K = Kind<TypeParam>;
    WeatherScene<TypeParam> w;
    K::stormy(*w.fx);
    w.run(seconds(1));
    w.scene.clock().setTimeScale(0);
    // The reference picture comes from a frame that already ran at scale 0, so the last moving
    // frame is not part of the comparison.
    w.run(1);
    // A copy, because each later draw rewrites w.list.
    const std::vector<DrawQuad> frozen = w.list.quads();
    w.run(seconds(3));
    const std::vector<DrawQuad>& later = w.list.quads();
    ASSERT_EQ(later.size(), frozen.size());
    for (std::size_t i = 0; i < frozen.size(); ++i) {
        for (int v = 0; v < 4; ++v) {
            // Exact equality is intended: with no time passing, positions and colours must not
            // drift even by rounding.
            ASSERT_EQ(later[i].v[v].position, frozen[i].v[v].position) << "quad " << i;
            ASSERT_EQ(later[i].v[v].color, frozen[i].v[v].color) << "quad " << i;
        }
    }
    w.scene.clock().setTimeScale(1);
    w.run(2);
    // A different number of quads already proves movement. It also keeps the loop from running, so
    // the indexing below happens only when both lists have the same length.
    bool moved = w.list.quads().size() != frozen.size();
    for (std::size_t i = 0; !moved && i < frozen.size(); ++i)
        moved = bounds(w.list.quads()[i]) != bounds(frozen[i]);
    EXPECT_TRUE(moved) << "and moves again";
}

WEATHER_TEST(EndsCleanlyWithItsNode) {
    using K = Kind<TypeParam>;
    WeatherScene<TypeParam> w;
    K::stormy(*w.fx);
    w.run(seconds(2));
    // Tells whether the component still exists, which w.fx, a plain pointer, cannot do. The
    // `template` keyword is needed because the type of w.fx depends on TypeParam.
    auto handle = w.fx->template handleAs<TypeParam>();

    // Inactive: nothing drawn; active again: back.
    w.node->setActive(false);
    w.run(5);
    // The fixture calls drawWorld itself whether or not the node is active, so the effect has to
    // hold back its own drawing.
    EXPECT_TRUE(w.list.quads().empty());
    w.node->setActive(true);
    w.run(5);
    EXPECT_FALSE(w.list.quads().empty());

    w.scene.destroy(*w.node);
    EXPECT_TRUE(handle) << "still there until the frame ends";
    // scene.frame() and not w.run(), because run() would draw through w.fx after this frame has
    // removed the component.
    w.scene.frame(kFrame);
    EXPECT_FALSE(handle);
    // One more frame shows that the scene steps on without the component.
    w.scene.frame(kFrame);
    EXPECT_EQ(w.scene.find("weather"), nullptr);
}

WEATHER_TEST(NothingAllocatedPerFrameOnceWarm) {
    using K = Kind<TypeParam>;
    WeatherScene<TypeParam> w;
    // The steady preset, because a random flash or bolt after the warm-up could need more room in
    // the list than the warm-up made.
    K::steady(*w.fx);
    w.run(seconds(4));  // the draw list grows to its size too
    gAllocations = 0;
    gCountAllocations = true;
    w.run(seconds(1));
    // Counting stops before the EXPECT, so the check cannot add to the number it tests.
    gCountAllocations = false;
    EXPECT_EQ(gAllocations, 0);
}

TEST(Rain, MoreRainDrawsMoreStreaks) {
    const float amounts[] = {0, 0.1f, 0.3f, 0.6f, 1};
    // Below zero, so that an amount of 0 with no streaks passes the strict comparison; every later
    // amount must then beat the one before.
    int last = -1;
    for (const float amount : amounts) {
        WeatherScene<RainEffect> w;
        Kind<RainEffect>::single(*w.fx);
        w.fx->rain = amount;
        w.run(seconds(1.5f));
        const int streaks = w.fx->activeParticles();
        // Without wind each streak is one straight run.
        EXPECT_EQ(static_cast<int>(w.list.quads().size()), streaks) << amount;
        EXPECT_GT(streaks, last) << amount;
        last = streaks;
    }
    EXPECT_EQ(last, RainEffect::kMaxDrops);
}

TEST(Snow, MoreSnowDrawsMoreAndBiggerFlakes) {
    const float amounts[] = {0, 0.2f, 0.5f, 1};
    int lastCount = -1;
    float lastBigShare = -1;
    for (const float amount : amounts) {
        WeatherScene<SnowEffect> w;
        Kind<SnowEffect>::single(*w.fx);
        w.fx->snow = amount;
        w.run(seconds(1.5f));
        const int flakes = w.fx->activeParticles();
        EXPECT_EQ(static_cast<int>(w.list.quads().size()), flakes) << amount;
        EXPECT_GT(flakes, lastCount) << amount;
        lastCount = flakes;
        // Without flakes there is no share to work out, and the division below would be by zero.
        // lastBigShare then stays at -1, so the next amount only has to reach 0 or more.
        if (flakes == 0) continue;
        int big = 0;
        for (const DrawQuad& q : w.list.quads()) {
            const Rect b = bounds(q);
            // Flakes come in two widths, one art pixel (0.1) and two (0.2); the 1.5 used to tell
            // them apart lies halfway, at 0.15.
            EXPECT_TRUE(std::abs(b.width - kArtPixel) < 1e-3f ||
                        std::abs(b.width - 2 * kArtPixel) < 1e-3f);
            if (b.width > 1.5f * kArtPixel) ++big;
        }
        const float share = static_cast<float>(big) / static_cast<float>(flakes);
        EXPECT_GT(share, lastBigShare) << amount;
        lastBigShare = share;
    }
}

TEST(Snow, CoverBuildsUpFromTheBottom) {
    float lastCover = -1, lastHeight = -1;
    for (const float level : {0.0f, 0.3f, 0.6f, 1.0f}) {
        SCOPED_TRACE(level);
        WeatherScene<SnowEffect> w;
        Kind<SnowEffect>::single(*w.fx);
        // single() leaves one flake, so the amount goes to 0 as well and everything drawn belongs
        // to the lying snow.
        w.fx->snow = 0;
        w.fx->snowLevel = level;
        w.run(seconds(1.5f));
        const Rect v = w.view();
        // How high the cover standing on the bottom edge reaches.
        float height = 0;
        for (const DrawQuad& q : w.list.quads()) {
            const Rect b = bounds(q);
            // Takes only pieces that reach the view's bottom edge and are narrower than the view,
            // which leaves out the tint across the whole view. Pieces may start below the edge:
            // one from -12.1 with height 1, in a view whose bottom is -12, reaches 0.9 up.
            if (b.y <= v.y && b.width < v.width) height = std::max(height, b.y + b.height - v.y);
        }
        const float cover = coverage(w.list);
        // At level 0 nothing at all may be drawn. This also sets both `last` values to 0, so the
        // next level must show a tint and a bank.
        if (level == 0) {
            EXPECT_EQ(cover, 0);
        } else {
            EXPECT_GT(cover, lastCover) << "a thicker tint over the ground";
            EXPECT_GT(height, lastHeight) << "a deeper bank";
            EXPECT_LT(height, 0.15f * v.height) << "never burying the battlefield";
        }
        lastCover = cover;
        lastHeight = height;
    }
}

TEST(Rain, WindSlantsTheStreaksItsWay) {
    struct Case {
        float wind;
        int sign;  // of the drift along x as the drop falls
    };
    // Ordered from the strongest wind to -x to the strongest to +x, so the lean must rise strictly
    // from case to case, passing through 0 in the middle.
    const Case cases[] = {{-1, -1}, {-0.4f, -1}, {0, 0}, {0.4f, 1}, {1, 1}};
    float lastLean = -1e9f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wind);
        WeatherScene<RainEffect> w(3);
        Kind<RainEffect>::single(*w.fx);
        w.fx->wind = c.wind;
        // Without this the wind would still be easing in after three frames and the slant would be
        // weaker than the field says.
        w.fx->snapToTargets();
        w.run(3);
        // The streak trails up behind its head: a drop blown to +x has its tail to the left.
        ASSERT_FALSE(w.list.quads().empty());
        // A slanted streak is drawn as several quads. The lowest one is the head and the one
        // reaching highest is the tail, whatever their order in the list.
        Rect head = bounds(w.list.quads().front()), tail = head;
        for (const DrawQuad& q : w.list.quads()) {
            const Rect b = bounds(q);
            if (b.y < head.y) head = b;
            if (b.y + b.height > tail.y + tail.height) tail = b;
        }
        // With the head at x = 1.0 and the tail at 0.8 the lean is 0.2, positive for wind to +x.
        // On the grid the smallest slant is one art pixel, so half of one separates a real slant
        // from float error.
        const float lean = head.x - tail.x;  // along x, from tail to head
        if (c.sign == 0) {
            EXPECT_NEAR(lean, 0, 1e-4f);
        } else {
            EXPECT_GT(lean * static_cast<float>(c.sign), kArtPixel / 2);
        }
        EXPECT_GT(lean, lastLean) << "stronger wind, steeper slant";
        lastLean = lean;

        // And the drop itself drifts that way from frame to frame.
        float drift = 0;
        for (int i = 0; i < 6; ++i) {
            const float x = head.x;
            w.run(1);
            head = bounds(w.list.quads().front());
            for (const DrawQuad& q : w.list.quads())
                if (bounds(q).y < head.y) head = bounds(q);
            const float step = head.x - x;
            // Carrying the streak round to the other side moves it much further than one frame of
            // wind does, and a single such step would outweigh the drift of the other frames.
            if (std::abs(step) < 5) drift += step;  // not the frame it wraps round
        }
        if (c.sign == 0) {
            EXPECT_NEAR(drift, 0, 1e-4f);
        } else {
            EXPECT_GT(drift * static_cast<float>(c.sign), 0);
        }
    }
}

TEST(Rain, LightningComesMoreOftenWithMoreLightning) {
    struct Case {
        float lightning;
        bool bolts;  // strong storms strike with bolts; weak ones only light the sky
    };
    const Case cases[] = {{0, false}, {0.2f, false}, {0.5f, true}, {1, true}};
    int lastFlashes = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lightning);
        WeatherScene<RainEffect> w;
        Kind<RainEffect>::single(*w.fx);
        w.fx->rain = 0;
        w.fx->lightning = c.lightning;
        // Steps 10800 frames without drawing, since only the flash and bolt counters are read. The
        // seed is fixed, so the counts are the same on every run and the strict ordering does not
        // depend on luck.
        for (int i = 0; i < seconds(180); ++i) w.scene.frame(kFrame);
        const int flashes = w.fx->flashCount();
        if (c.lightning == 0) {
            EXPECT_EQ(flashes, 0);
        }
        EXPECT_GT(flashes, lastFlashes);
        lastFlashes = flashes;
        if (c.bolts) {
            EXPECT_GT(w.fx->boltCount(), 0);
        } else {
            EXPECT_EQ(w.fx->boltCount(), 0);
        }
    }
}

TEST(Rain, LightningRepeatsForASeed) {
    // The frames each flash starts on, and the first bolt's pixels.
    struct Storm {
        std::vector<int> flashFrames;
        std::vector<Rect> bolt;
    };
    // Builds a new scene for each call, so two storms can agree only through their seed.
    auto storm = [](std::uint32_t seed) {
        WeatherScene<RainEffect> w(seed);
        Kind<RainEffect>::single(*w.fx);
        w.fx->lightning = 1;
        Storm s;
        for (int i = 0; i < seconds(60); ++i) {
            // Read before the frame, so a higher count afterwards means the flash or bolt began in
            // exactly that frame.
            const int before = w.fx->flashCount(), bolts = w.fx->boltCount();
            w.run(1);
            if (w.fx->flashCount() > before) s.flashFrames.push_back(i);
            // Records the first bolt only. The list also holds the flash and the one streak left
            // by single(), which must repeat for a seed just as the bolt does.
            if (s.bolt.empty() && w.fx->boltCount() > bolts)
                for (const DrawQuad& q : w.list.quads()) s.bolt.push_back(bounds(q));
        }
        return s;
    };
    const Storm a = storm(21), again = storm(21), other = storm(22);
    // Makes sure there is something to compare, since two empty lists would also be equal.
    ASSERT_GT(a.flashFrames.size(), 5u);
    EXPECT_EQ(a.flashFrames, again.flashFrames);
    EXPECT_EQ(a.bolt, again.bolt);
    EXPECT_NE(a.flashFrames, other.flashFrames);
}

TEST(Rain, FlashLightsTheViewAndBoltIsAJaggedPixelLine) {
    WeatherScene<RainEffect> w(5);
    Kind<RainEffect>::single(*w.fx);
    w.fx->rain = 0;
    w.fx->lightning = 1;
    w.fx->snapToTargets();
    // Limits the wait to 3600 frames. The loop ends on the very frame the first bolt is counted,
    // so w.list still holds that bolt, and a guard that has reached 0 means none came.
    int guard = seconds(60);
    while (w.fx->boltCount() == 0 && --guard > 0) w.run(1);
    ASSERT_GT(guard, 0) << "no bolt in a minute of full lightning";

    const Rect v = w.view();
    int flashes = 0;
    std::vector<Rect> bolt;
    for (const DrawQuad& q : w.list.quads()) {
        const Rect b = bounds(q);
        // With the rain off, the only quad as wide as the view is the flash; everything narrower
        // is part of the bolt.
        if (b.width >= v.width) {
            ++flashes;
            EXPECT_GT(q.v[0].color.a, 0.1f);
            EXPECT_LT(q.v[0].color.a, 0.6f) << "lights the battlefield, never blanks it";
        } else {
            bolt.push_back(b);
        }
    }
    EXPECT_EQ(flashes, 1);
    ASSERT_GT(bolt.size(), 10u);
    // Started at the opposite edges, so the first piece of the bolt replaces both and they end as
    // its highest and lowest points.
    float top = v.y, bottom = v.y + v.height;
    std::vector<float> columns;
    for (const Rect& b : bolt) {
        top = std::max(top, b.y + b.height);
        bottom = std::min(bottom, b.y);
        EXPECT_TRUE(inside(b, grow(v, 0.2f)));
        // Only upright pieces count as columns; the flat ones that join them sideways would blur
        // the count.
        if (b.height > b.width) columns.push_back(b.x);
    }
    EXPECT_GT(top - bottom, 0.3f * v.height) << "reaches down from the sky";
    std::sort(columns.begin(), columns.end());
    // unique() removes only neighbours that are equal, hence the sort before it. What remains is
    // the number of different x positions the bolt passes through.
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    EXPECT_GT(columns.size(), 5u) << "jagged, not one straight line";

    // The flash is brief.
    int lit = 0;
    // The limit of 120 frames ends the loop if the flash never fades, and the check below then
    // fails, as it allows fewer than 36.
    while (w.fx->flashLevel() > 0 && lit < seconds(2)) {
        w.run(1);
        ++lit;
    }
    EXPECT_LT(lit, seconds(0.6f));
}

TEST(WeatherFields, OutOfRangeValuesAreClamped) {
    struct Case {
        float value;
        int drops;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN must count as 0 and not as full strength. It compares false with everything, so a plain
    // std::clamp would let it through unchanged.
    const Case cases[] = {
        {nan, 0}, {-3, 0}, {-inf, 0}, {7, RainEffect::kMaxDrops}, {inf, RainEffect::kMaxDrops}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WeatherScene<RainEffect> w;
        Kind<RainEffect>::single(*w.fx);
        w.fx->rain = c.value;
        w.fx->wind = c.value;
        w.fx->fog = c.value;
        w.fx->lightning = c.value;
        w.run(seconds(1.5f));
        EXPECT_EQ(w.fx->activeParticles(), c.drops);
        for (const DrawQuad& q : w.list.quads()) ASSERT_TRUE(inside(bounds(q), grow(w.view(), 2)));

        WeatherScene<SnowEffect> s;
        // The snow run reuses the same table: a case that expects no drops expects no flakes, and
        // one that expects the full number of drops expects kMaxFlakes.
        s.fx->snow = c.value;
        s.fx->snowLevel = c.value;
        s.fx->wind = c.value;
        s.run(seconds(1.5f));
        EXPECT_EQ(s.fx->activeParticles(), c.drops == 0 ? 0 : SnowEffect::kMaxFlakes);
    }
}

TEST(WeatherFields, TemplatesCreateAndSetThemByName) {
    eng::ComponentRegistry registry;
    eng::addFxTypes(registry);
    struct Case {
        const char* type;
        const char* fields;
    };
    const Case cases[] = {
        {"RainEffect",
         R"({"master": 0.5, "rain": 0.9, "fog": 0.1, "lightning": 0.4, "wind": -0.3, "splashes": false,
             "sortingLayer": 7, "sortingOrder": 2, "seed": 9})"},
        {"SnowEffect",
         R"({"master": 0.5, "snow": 0.9, "fog": 0.1, "snowLevel": 0.4, "wind": -0.3,
             "sortingLayer": 7, "sortingOrder": 2, "seed": 9})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto component = registry.create(c.type);
        ASSERT_NE(component, nullptr);
        const auto errors = eng::readFields(*component, eng::Json::parse(c.fields), {});
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
        // The layer and order are read through the WorldDrawable interface, which shows that the
        // values set by name reach it.
        auto* drawable = dynamic_cast<eng::WorldDrawable*>(component.get());
        ASSERT_NE(drawable, nullptr);
        EXPECT_EQ(drawable->drawLayer(), 7);
        EXPECT_EQ(drawable->drawOrder(), 2);
        // Every field reads back, and there are no others.
        const eng::OrderedJson written = eng::writeFields(*component);
        const eng::Json expected = eng::Json::parse(c.fields);
        // Equal sizes, together with each expected name being found below, mean that the two sets
        // of names are the same.
        EXPECT_EQ(written.size(), expected.size());
        for (const auto& [name, value] : expected.items()) {
            ASSERT_TRUE(written.contains(name)) << name;
            // The fields are floats, so 0.9 comes back as about 0.89999998 once widened to double
            // and its text would differ. Whole numbers and booleans are exact and can be compared
            // as text.
            if (value.is_number_float())
                EXPECT_NEAR(written[name].get<double>(), value.get<double>(), 1e-6) << name;
            else
                EXPECT_EQ(written[name].dump(), value.dump()) << name;
        }
    }
}

// Through the real renderer: the weather is drawn in crisp 3x3 screen-pixel blocks and never
// hides the battlefield. Each picture is drawn twice, over black and over white ground: where
// the two differ the ground shows through, and by how much.
TEST(WeatherPicture, CrispPixelsOverAVisibleBattlefield) {
    eng::WindowOptions options;
    options.offscreen = true;
    options.vsync = false;
    // Opened before the renderer is made, because GL calls need a current context; declared before
    // it too, so it is destroyed after it.
    auto window = eng::openWindow(options);
    if (!window) GTEST_SKIP() << "no GL on this machine";
    eng::TextureStore textures;
    eng::GlRenderer renderer(textures);
    ASSERT_TRUE(renderer.init());
    const Rect viewport{0, 0, 1280, 720};

    // Draws the weather over a plain ground of brightness `ground`, 0 for black and 1 for white,
    // and returns the pixels as four bytes each.
    auto picture = [&](const DrawList& weather, float ground) {
        DrawList back;
        // The ground takes the weather's own transform, so its 200 by 200 units are in the same
        // world space and cover the whole view. It comes first in the draw call and so lies
        // beneath.
        back.toScreen = weather.toScreen;
        back.solid({-100, -100, 200, 200}, {ground, ground, ground, 1});
        renderer.draw({&back, &weather}, viewport, kScreen, {0, 0, 0, 1});
        int w = 0, h = 0;
        std::vector<std::uint8_t> px;
        EXPECT_TRUE(renderer.readPixels(viewport, w, h, px));
        EXPECT_EQ(w, 1280);
        EXPECT_EQ(h, 720);
        return px;
    };

    struct Case {
        const char* name;
        bool snow;
        bool flash;  // wait for a lightning flash
    };
    const Case cases[] = {
        {"storm", false, false}, {"storm with a flash", false, true}, {"blizzard", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawList weather;
        if (c.snow) {
            WeatherScene<SnowEffect> w;
            Kind<SnowEffect>::stormy(*w.fx);
            w.run(seconds(2));
            // Copied out because the scene and its list end with this block, while the pictures
            // are drawn after it.
            weather = w.list;
        } else {
            WeatherScene<RainEffect> w(5);
            Kind<RainEffect>::stormy(*w.fx);
            w.run(seconds(2));
            int guard = seconds(60);
            while (c.flash && w.fx->flashLevel() < 0.3f && --guard > 0) w.run(1);
            // In the case without a flash the loop above does not run at all, so the picture is
            // the one from two seconds in.
            weather = w.list;
        }
        const auto overBlack = picture(weather, 0);
        const auto overWhite = picture(weather, 1);

        // The default camera puts world art pixels at screen x = 1 + 3k, y = 3k (from the
        // bottom); every such 3x3 block must be one colour.
        int blurred = 0;
        // The 1 comes from the width: at 30 pixels a unit the left edge is at -640 / 30 = -21.33
        // units, or -213.33 art pixels, so the first grid line, -213, lies a third of an art pixel
        // in. The 426 blocks span columns 1 to 1278; columns 0 and 1279 hold cut-off blocks and
        // are left out.
        for (int by = 0; by + 3 <= 720; by += 3)
            for (int bx = 1; bx + 3 <= 1280; bx += 3) {
                // The pixel rows are stored from the top down while `by` counts from the bottom,
                // so by = 0 is row 719. The block's lower left pixel is the one the other eight
                // are compared with.
                const std::size_t first =
                    (static_cast<std::size_t>(719 - by) * 1280 + static_cast<std::size_t>(bx)) * 4;
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx) {
                        const std::size_t i = (static_cast<std::size_t>(719 - by - dy) * 1280 +
                                               static_cast<std::size_t>(bx + dx)) *
                                              4;
                        for (int ch = 0; ch < 3; ++ch)
                            if (std::abs(overBlack[i + ch] - overBlack[first + ch]) > 1) {
                                ++blurred;
                                // Ends both pixel loops once the break has left the channel loop,
                                // so a block is counted once at most.
                                dy = dx = 3;
                                break;
                            }
                    }
            }
        EXPECT_EQ(blurred, 0);

        // How much of the ground shows through at each pixel: 1 clear, 0 hidden.
        double showing = 0;
        int hidden = 0;
        const std::size_t pixels = overBlack.size() / 4;
        for (std::size_t p = 0; p < pixels; ++p) {
            // Weather of opacity a leaves 1 - a of the ground visible. At a quarter opacity a
            // pixel might read 51 over black and 242 over white, and 191 / 255 is about 0.75. The
            // weather's own colour cancels out, so one channel, green, is enough.
            const float through =
                static_cast<float>(overWhite[p * 4 + 1] - overBlack[p * 4 + 1]) / 255.0f;
            showing += through;
            if (through < 0.1f) ++hidden;
        }
        // Even at the peak of a flash in thick fog.
        EXPECT_GT(showing / static_cast<double>(pixels), 0.4) << "the battlefield reads through";
        // One per cent of the 921600 pixels, so fewer than 9216 may let less than a tenth of the
        // ground through.
        EXPECT_LT(hidden, static_cast<int>(pixels / 100))
            << "only a few pixels (flakes, the bolt) are opaque";
    }
}

}  // namespace
