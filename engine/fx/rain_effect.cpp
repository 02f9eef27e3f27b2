/*
 * Simulates and draws rain, fog and lightning from pools of fixed size. The intensity fields are
 * only targets: they are eased into shown_, and simulation and drawing read the eased levels.
 * simulate() moves drops and splashes, advances the fog and decides when strike() starts a flash,
 * while draw() turns that state into solid rectangles without changing it. allocate() must have
 * run first, since simulate() indexes the drop pool without checking its size. Adding, removing or
 * reordering a random draw changes the storm that a seed gives.
 */
#include "engine/fx/rain_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/fields.h"

namespace eng {

namespace {

using fx::kPixel;
using fx::snap;
using fx::withAlpha;

constexpr float kFallSpeed = 34;        // world units a second, nearest drops
constexpr float kSlantPerWind = 0.65f;  // sideways per unit fallen, at full wind
constexpr float kDropFadeSeconds = 0.15f;
constexpr float kSplashSeconds = 0.24f;
constexpr float kSplashesPerSecond = 70;
constexpr float kFlashSeconds = 0.5f;

const Color kStreak{0.74f, 0.84f, 1.0f, 1};
const Color kSplash{0.8f, 0.88f, 1.0f, 1};
const Color kFlash{0.86f, 0.9f, 1.0f, 1};
const Color kBoltGlow{0.62f, 0.74f, 1.0f, 1};
const Color kBoltCore{1.0f, 1.0f, 0.94f, 1};

const fx::FogStyle kRainFog = [] {
    fx::FogStyle s;
    s.color = {0.62f, 0.68f, 0.76f, 1};
    s.maxAlpha = 0.42f;
    s.cellWidth = 4;
    s.cellHeight = 3;
    s.steps = 3;
    s.featureWidth = 16;
    s.featureHeight = 1.6f;
    s.lowBias = 0.35f;
    return s;
}();

// The flash's brightness over its life: a strike, a dark beat, a second flicker, then a fade in
// whole steps (pixel art does not dim smoothly).
float envelope(float age) {
    if (age < 0) return 0;
    if (age < 0.06f) return 1;
    if (age < 0.12f) return 0.3f;
    if (age < 0.2f) return 0.8f;
    if (age >= kFlashSeconds) return 0;
    const float fade = 0.8f * (1 - (age - 0.2f) / (kFlashSeconds - 0.2f));
    // Rounding up keeps the last quarter step lit until the flash ends; at 0.35 s the fade is 0.4
    // and shows as 0.5.
    return std::ceil(fade * 4) / 4;
}

}  // namespace

void RainEffect::fields(FieldVisitor& f) {
    f("master", master);
    f("rain", rain);
    f("fog", fog);
    f("lightning", lightning);
    f("wind", wind);
    f("splashes", splashes);
    f("sortingLayer", sortingLayer);
    f("sortingOrder", sortingOrder);
    f("seed", seed);
}

void RainEffect::snapToTargets() {
    // Values are matched by position, so this order must follow the members of Levels.
    shown_ = {level(master), level(rain), level(fog), level(lightning), signedLevel(wind)};
}

int RainEffect::activeSplashes() const {
    return static_cast<int>(
        std::count_if(splashes_.begin(), splashes_.end(), [](const Splash& s) { return s.live; }));
}

float RainEffect::flashLevel() const {
    return flashPeak_ * envelope(flashAge_) * shown_.master;
}

void RainEffect::allocate() {
    drops_.assign(kMaxDrops, Drop{});
    splashes_.assign(kMaxSplashes, Splash{});
    fogSeed_ = rng().bits();
    // An exponential draw with mean 1, measured in summed hazard rather than seconds. unit() can
    // return 0, whose logarithm is infinite, so the floor caps the threshold at about 13.8.
    nextFlash_ = -std::log(std::max(1e-6f, rng().unit()));
}

void RainEffect::easeLevels(float dt) {
    ease(shown_.master, level(master), dt);
    ease(shown_.rain, level(rain), dt);
    ease(shown_.fog, level(fog), dt);
    ease(shown_.lightning, level(lightning), dt);
    ease(shown_.wind, signedLevel(wind), dt);
}

bool RainEffect::dormant() const {
    // Both values count: a fade-out still showing keeps the effect awake, and raising master ends
    // dormancy before any easing has happened.
    return shown_.master == 0 && level(master) == 0;
}

void RainEffect::sleep() {
    // Fog drift and the hazard sum are left alone, so after waking both go on from where they
    // stopped.
    for (Drop& d : drops_) d.live = false;
    for (Splash& s : splashes_) s.live = false;
    activeDrops_ = 0;
    splashDebt_ = 0;
    flashAge_ = -1;
    boltRuns_ = 0;
}

float RainEffect::slant() const {
    return shown_.wind * kSlantPerWind;
}

float RainEffect::fallSpeed(const Drop& d) const {
    // About 15 units a second for the farthest drop in the thinnest rain, 39.1 for the nearest in
    // full rain.
    return kFallSpeed * d.depth * (0.8f + 0.35f * shown_.rain);
}

void RainEffect::spawnDrop(Drop& d, const Rect& r, bool anywhere) {
    d.pos.x = rng().range(r.x, r.x + r.width);
    d.depth = rng().range(0.55f, 1.0f);
    if (anywhere) {
        // Appearing mid-view as the rain thickens: fade in rather than pop.
        d.pos.y = rng().range(r.y, r.y + r.height);
        d.fade = 0;
    } else {
        // Entering from above, the drop needs no fade. Its height is not set on this path, so the
        // caller must do it.
        d.fade = 1;
    }
    d.live = true;
}

void RainEffect::spawnSplash(const Rect& v) {
    // The first dead slot is reused, and with none free the splash is dropped. Full rain keeps
    // about 17 alive (70 a second for 0.24 s each), well under the 48 slots.
    for (Splash& s : splashes_) {
        if (s.live) continue;
        s.pos = {rng().range(v.x, v.x + v.width), rng().range(v.y, v.y + v.height * 0.85f)};
        s.age = 0;
        s.live = true;
        return;
    }
}

void RainEffect::simulate(float dt) {
    const Rect r = region();
    const float amount = shown_.rain * shown_.master;
    const int want = std::clamp(static_cast<int>(std::lround(kMaxDrops * amount)), 0, kMaxDrops);
    // Live drops fill the slots below activeDrops_. Thinning rain cuts the tail at once; slots
    // gained by thickening rain are dead and get spawned in the loop below. Rain 0.7 at full
    // master asks for 294.
    for (int i = want; i < activeDrops_; ++i) drops_[static_cast<std::size_t>(i)].live = false;
    activeDrops_ = want;

    const float s = slant();
    for (int i = 0; i < activeDrops_; ++i) {
        Drop& d = drops_[static_cast<std::size_t>(i)];
        if (!d.live) spawnDrop(d, r, true);
        const float v = fallSpeed(d);
        d.pos.y -= v * dt;
        d.pos.x = fx::wrap(d.pos.x + v * s * dt, r.x, r.width);
        d.fade = std::min(1.0f, d.fade + dt / kDropFadeSeconds);
        if (d.pos.y < r.y) {
            // Out at the bottom: back in above the top at a new place, keeping the overshoot so
            // the streaks never bunch into rows.
            const float under = r.y - d.pos.y;
            spawnDrop(d, r, false);
            // The remainder covers a long frame: in a region 10 high, a drop 23 below the bottom
            // lands 3 below the top, still inside.
            d.pos.y = r.y + r.height - std::fmod(under, r.height);
        }
    }

    for (Splash& sp : splashes_) {
        if (!sp.live) continue;
        sp.age += dt;
        if (sp.age >= kSplashSeconds) sp.live = false;
    }
    if (splashes && amount > 0) {
        // At rain 0.7 this is 49 a second, less than one a frame at 60 frames a second, so the
        // fraction has to carry over.
        splashDebt_ += kSplashesPerSecond * amount * dt;
        while (splashDebt_ >= 1) {
            spawnSplash(view());
            splashDebt_ -= 1;
        }
    }

    fogDrift_ += (0.25f + 2.2f * shown_.wind) * dt;

    // The running flash ages before a new one can start, so a strike made below is first drawn at
    // age 0, its brightest moment.
    if (flashAge_ >= 0) {
        flashAge_ += dt;
        if (flashAge_ >= kFlashSeconds) {
            flashAge_ = -1;
            boltRuns_ = 0;
        }
    }
    const float l = shown_.lightning * shown_.master;
    // With steady levels the mean gap is the inverse of this rate: about 1.6 s at lightning 1,
    // about 31 s at 0.2.
    hazard_ += (0.6f * l * l + 0.04f * l) * dt;
    if (hazard_ >= nextFlash_) {
        // Any excess is discarded, so one call makes at most one strike however long dt is.
        hazard_ = 0;
        nextFlash_ = -std::log(std::max(1e-6f, rng().unit()));
        strike();
    }
}

void RainEffect::strike() {
    const float l = shown_.lightning;
    ++flashCount_;
    flashAge_ = 0;
    flashPeak_ = 0.18f + 0.22f * l;
    boltRuns_ = 0;
    // No bolt up to 0.35, even odds at 0.575, full chance from 0.8. A flash without a bolt still
    // counts and lights the view.
    const float boltChance = std::clamp((l - 0.35f) / 0.45f, 0.0f, 1.0f);
    if (rng().unit() >= boltChance || boltChance == 0) return;
    ++boltCount_;

    // The bolt in whole art pixels, kept relative to the view's corner: it lights the sky
    // over the battlefield, so it stays where it struck on screen if the camera pans.
    const Rect& v = view();
    boltSize_ = {v.width, v.height};
    const int top = static_cast<int>(v.height / kPixel);
    const int startX = static_cast<int>(rng().range(0.12f, 0.88f) * v.width / kPixel);
    const int depth = static_cast<int>(rng().range(0.5f, 0.85f) * v.height / kPixel);
    const float lean = rng().range(-0.35f, 0.35f);
    const int across = static_cast<int>(v.width / kPixel);
    // Jags turn back at the view's sides rather than leave it.
    auto inside = [&](int x) { return startX + x >= 2 && startX + x <= across - 3; };
    auto add = [&](int x, int y, int w, int h, bool branch) {
        if (boltRuns_ >= kMaxBoltRuns) return;
        bolt_[static_cast<std::size_t>(boltRuns_++)] = {
            {static_cast<float>(startX + x) * kPixel, static_cast<float>(top + y) * kPixel,
             static_cast<float>(w) * kPixel, static_cast<float>(h) * kPixel},
            branch};
    };
    struct Fork {
        int x, y, dir;
    };
    std::array<Fork, 3> forks{};
    int forkCount = 0;
    int cx = 0, cy = 0;
    // cy runs negative from the top of the view. The trunk ends once it is deep enough or has used
    // 136 runs, which leaves 24 of the 160 for the forks.
    while (-cy < depth && boltRuns_ < kMaxBoltRuns - 24) {
        const int down = rng().range(2, 7);
        // One jag is a run down, then a run sideways in its lowest row. From column 0, 4 down and
        // 2 to the right fill rows -4 to -1 of column 0, then columns 1 and 2 of row -4; the next
        // run drops from column 2.
        add(cx, cy - down, 1, down, false);
        cy -= down;
        int dir = rng().unit() < 0.5f + lean ? 1 : -1;
        const int aside = rng().range(1, 4);
        if (!inside(cx + dir * aside)) dir = -dir;
        add(dir > 0 ? cx + 1 : cx - aside, cy, aside, 1, false);
        cx += dir * aside;
        if (forkCount < static_cast<int>(forks.size()) && rng().unit() < 0.12f)
            forks[static_cast<std::size_t>(forkCount++)] = {cx, cy, -dir};
    }
    for (int f = 0; f < forkCount; ++f) {
        int bx = forks[static_cast<std::size_t>(f)].x, by = forks[static_cast<std::size_t>(f)].y;
        const int dir = forks[static_cast<std::size_t>(f)].dir;
        const int steps = rng().range(5, 11);
        for (int s = 0; s < steps; ++s) {
            const int down = rng().range(1, 4);
            add(bx, by - down, 1, down, true);
            by -= down;
            const int aside = rng().range(1, 3);
            // A branch ends at the view's side, where the trunk would turn back.
            if (!inside(bx + dir * aside)) break;
            add(dir > 0 ? bx + 1 : bx - aside, by, aside, 1, true);
            bx += dir * aside;
        }
    }
}

void RainEffect::relocate(const Rect& from, const Rect& to) {
    // The bolt needs no moving, being stored relative to the view's corner. Dead slots get a new
    // position when they are spawned.
    for (Drop& d : drops_)
        if (d.live) d.pos = fx::relocate(d.pos, from, to);
    for (Splash& s : splashes_)
        if (s.live) s.pos = fx::relocate(s.pos, from, to);
}

void RainEffect::draw(DrawList& list) {
    const Rect& v = view();
    const float m = shown_.master;

    fx::drawFog(list, v, kRainFog, shown_.fog * m, fogDrift_, static_cast<float>(time()), fogSeed_);

    // Streaks: one art pixel wide, drawn from the head up its path as vertical runs, so a slant
    // comes out as the stair-steps of a pixel line.
    const float s = slant();
    const float rainTone = 0.55f + 0.45f * shown_.rain;
    for (int i = 0; i < activeDrops_; ++i) {
        const Drop& d = drops_[static_cast<std::size_t>(i)];
        if (!d.live) continue;
        const float nearness = (d.depth - 0.55f) / 0.45f;
        const Color c = withAlpha(kStreak, (0.28f + 0.4f * nearness) * d.fade * rainTone * m);
        const int len = std::max(
            2, static_cast<int>(std::lround((3 + 6 * d.depth) * (0.85f + 0.25f * shown_.rain))));
        const float hx = snap(d.pos.x), hy = snap(d.pos.y);
        int runStart = 0, runOffset = 0;
        for (int k = 1; k <= len; ++k) {
            // The tail leans against the sideways motion, hence the minus. At a slant of 0.65 the
            // offsets for k = 0 to 3 are 0, -1, -1, -2, so the first run is one pixel and the
            // second two. The pass at k == len only closes the last run.
            const int offset =
                k < len ? -static_cast<int>(std::lround(static_cast<float>(k) * s)) : 0;
            if (k < len && offset == runOffset) continue;
            list.solid({hx + static_cast<float>(runOffset) * kPixel,
                        hy + static_cast<float>(runStart) * kPixel, kPixel,
                        static_cast<float>(k - runStart) * kPixel},
                       c);
            runStart = k;
            runOffset = offset;
        }
    }

    // Splashes: a crown of pixels that opens and sinks.
    const float splashAlpha = 0.55f * shown_.rain * m;
    for (const Splash& sp : splashes_) {
        if (!sp.live) continue;
        const float x = snap(sp.pos.x), y = snap(sp.pos.y);
        auto dot = [&](int dx, int dy, float a) {
            list.solid({x + static_cast<float>(dx) * kPixel, y + static_cast<float>(dy) * kPixel,
                        kPixel, kPixel},
                       withAlpha(kSplash, a));
        };
        if (sp.age < kSplashSeconds / 3) {
            dot(0, 0, splashAlpha);
            dot(-1, 1, splashAlpha);
            dot(1, 1, splashAlpha);
        } else if (sp.age < 2 * kSplashSeconds / 3) {
            dot(-2, 1, splashAlpha);
            dot(2, 1, splashAlpha);
            dot(-1, 0, splashAlpha * 0.7f);
            dot(1, 0, splashAlpha * 0.7f);
        } else {
            dot(-2, 0, splashAlpha * 0.5f);
            dot(2, 0, splashAlpha * 0.5f);
        }
    }

    const float env = envelope(flashAge_);
    if (env > 0) {
        list.solid({v.x - kPixel, v.y - kPixel, v.width + 2 * kPixel, v.height + 2 * kPixel},
                   withAlpha(kFlash, flashPeak_ * env * m));
        // A zoom since the strike would stretch it past the view: the flash alone goes on.
        const bool sameSize = boltSize_.x == v.width && boltSize_.y == v.height;
        // The limit hides the bolt in the dark beat (0.3), shows it again with the second flicker,
        // and drops it when the fade reaches 0.25, at about 0.41 s.
        if (env >= 0.45f && boltRuns_ > 0 && sameSize) {
            const Vec2 base{snap(v.x), snap(v.y)};
            // All glows go in before the first core, so the halo of one run does not wash over the
            // core of its neighbour.
            for (int i = 0; i < boltRuns_; ++i) {
                const Rect& r = bolt_[static_cast<std::size_t>(i)].r;
                list.solid(
                    {base.x + r.x - kPixel, base.y + r.y - kPixel, r.width + 2 * kPixel,
                     r.height + 2 * kPixel},
                    withAlpha(kBoltGlow,
                              (bolt_[static_cast<std::size_t>(i)].branch ? 0.2f : 0.4f) * env * m));
            }
            for (int i = 0; i < boltRuns_; ++i) {
                const BoltRun& b = bolt_[static_cast<std::size_t>(i)];
                list.solid({base.x + b.r.x, base.y + b.r.y, b.r.width, b.r.height},
                           withAlpha(kBoltCore, (b.branch ? 0.65f : 0.95f) * env * m));
            }
        }
    }
}

}  // namespace eng
