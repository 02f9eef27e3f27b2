/*
 * Runs the frame cycle of a weather effect: follow the camera, ease the shown levels, then sleep
 * or simulate, and later draw, with the particulars left to the subclass's overrides. start() must
 * come first, since update and draw return at once until it has set ready_. Both of them follow
 * the camera, and drawing also records the screen size that the next update uses. The fx half
 * holds the pixel grid, wrapping and hashed noise, which drawFog reads row by row and turns into
 * horizontal runs of stepped opacity.
 */
#include "engine/fx/weather_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/camera.h"
#include "engine/scene/scene.h"

namespace eng {

namespace {

Rect viewOf(const Camera& camera, Vec2 screen) {
    const Vec2 size = camera.viewSize(screen);
    return {camera.position.x - size.x / 2, camera.position.y - size.y / 2, size.x, size.y};
}

bool usable(const Rect& r) {
    // Far beyond any battlefield the float grid gets too coarse for art pixels.
    constexpr float kFar = 1e6f;
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height) && r.width > 0 && r.height > 0 && std::abs(r.x) < kFar &&
           std::abs(r.y) < kFar && r.width < kFar && r.height < kFar;
}

}  // namespace

void WeatherEffect::start() {
    rng_.seed(seed != 0 ? static_cast<std::uint32_t>(seed) : scene().random().bits());
    view_ = viewOf(Camera{}, screen_);
    allocate();
    ready_ = true;
}

void WeatherEffect::update() {
    if (!ready_) return;
    if (const Camera* camera = scene().service<Camera>()) follow(viewOf(*camera, screen_));
    const float dt = deltaTime();
    // Easing runs even while asleep; otherwise the shown levels could not rise from zero when a
    // field is raised.
    easeLevels(dt);
    if (dormant()) {
        // The sleep hook runs once per dormant spell, and time_ stands still until the effect
        // wakes.
        if (!asleep_) sleep();
        asleep_ = true;
        return;
    }
    asleep_ = false;
    time_ += dt;
    simulate(dt);
}

void WeatherEffect::drawWorld(DrawList& list, const DrawContext& context) {
    if (!ready_ || !isActiveAndEnabled()) return;
    // An empty screen keeps the last good size, so the view never collapses to nothing.
    if (context.screen.x > 0 && context.screen.y > 0) screen_ = context.screen;
    if (context.camera) follow(viewOf(*context.camera, screen_));
    // A field raised since the last update can end dormancy while asleep_ is still set; drawing
    // waits until simulate has run again.
    if (dormant() || asleep_) return;
    draw(list);
}

void WeatherEffect::follow(const Rect& view) {
    if (!usable(view) || view == view_) return;
    // Taken before view_ changes, because region() is computed from view_.
    const Rect from = region();
    view_ = view;
    relocate(from, region());
}

Rect WeatherEffect::region() const {
    const float m = margin();
    return {view_.x - m, view_.y - m, view_.width + 2 * m, view_.height + 2 * m};
}

void WeatherEffect::ease(float& shown, float target, float dt) {
    if (!(dt > 0)) return;
    // The exponential makes the result independent of frame rate: two steps of dt/2 end where one
    // of dt does. From 0 toward 1, a dt of 0.18 gives about 0.63.
    shown += (target - shown) * (1 - std::exp(-dt / kEaseSeconds));
    // The exponential never lands; close enough is the target, so "off" really is off.
    if (std::abs(target - shown) < 0.002f) shown = target;
}

float WeatherEffect::level(float value) {
    // clamp would pass NaN straight through, as its comparisons are all false.
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0f, 1.0f);
}

float WeatherEffect::signedLevel(float value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, -1.0f, 1.0f);
}

namespace fx {

float snap(float worldValue) {
    // The small nudge keeps values that are whole art pixels in decimal (0.7) from landing one
    // pixel low after the float multiply.
    return std::floor(worldValue / kPixel + 1e-3f) * kPixel;
}

float wrap(float v, float lo, float span) {
    if (!(span > 0)) return lo;
    // fmod keeps the sign of its first argument: with lo 0 and span 10, -1 stays -1 here and
    // becomes 9 below.
    float t = std::fmod(v - lo, span);
    if (t < 0) t += span;
    return lo + t;
}

Vec2 relocate(Vec2 p, const Rect& from, const Rect& to) {
    // Same size means a pan: moving from 0..10 to 2..12 leaves a particle at 5 alone and takes one
    // at 1 to 11.
    if (from.width == to.width && from.height == to.height)
        return {wrap(p.x, to.x, to.width), wrap(p.y, to.y, to.height)};
    const Vec2 q{wrap(p.x, from.x, from.width), wrap(p.y, from.y, from.height)};
    return {to.x + (q.x - from.x) * to.width / from.width,
            to.y + (q.y - from.y) * to.height / from.height};
}

std::uint32_t cellHash(std::uint32_t seed, std::int64_t x, std::int64_t y) {
    std::uint32_t h = seed ^ 0x9e3779b9u;
    h ^= static_cast<std::uint32_t>(x) * 0x8da6b343u;
    h ^= static_cast<std::uint32_t>(y) * 0xd8163841u;
    h = (h ^ (h >> 16)) * 0x7feb352du;
    h = (h ^ (h >> 15)) * 0x846ca68bu;
    return h ^ (h >> 16);
}

namespace {

float lattice(std::uint32_t seed, std::int64_t x, std::int64_t y) {
    // 24 bits fit a float exactly, so the quotient covers 0..1 with both ends reachable.
    return static_cast<float>(cellHash(seed, x, y) >> 8) / static_cast<float>((1u << 24) - 1);
}

float smooth(float t) {
    return t * t * (3 - 2 * t);
}

}  // namespace

NoiseRow::NoiseRow(std::uint32_t seed, float y) : seed_(seed) {
    valid_ = std::isfinite(y);
    // A non-finite y cannot be cast to an integer; the row stays invalid and at() returns 0.
    if (!valid_) return;
    const float fy = std::floor(y);
    iy_ = static_cast<std::int64_t>(fy);
    ty_ = smooth(y - fy);
}

// Blends the two lattice rows around y once per column, leaving at() only the blend along x.
float NoiseRow::column(std::int64_t ix) const {
    return lerp(lattice(seed_, ix, iy_), lattice(seed_, ix, iy_ + 1), ty_);
}

bool NoiseRow::load(float x) {
    if (!valid_ || !std::isfinite(x)) return false;
    const float fx = std::floor(x);
    const auto ix = static_cast<std::int64_t>(fx);
    // Walking right, the old right edge is the new left one.
    left_ = std::isfinite(cellX_) && ix == ix_ + 1 ? right_ : column(ix);
    right_ = column(ix + 1);
    ix_ = ix;
    cellX_ = fx;
    return true;
}

void drawFog(DrawList& list, const Rect& view, const FogStyle& style, float amount, float offsetX,
             float time, std::uint32_t seed) {
    if (!(amount > 0) || style.steps < 1) return;
    float cw = style.cellWidth * kPixel, ch = style.cellHeight * kPixel;
    // A camera pulled far out must not cost more: the cells grow instead.
    constexpr double kMaxCells = 24000;
    // The 2 allows for partly covered cells at both edges. k is a whole number, so grown cells
    // keep to the art-pixel grid: 60000 cells give k = 2, about a quarter as many.
    const double cells = (view.width / cw + 2) * (view.height / ch + 2);
    if (cells > kMaxCells) {
        const float k = static_cast<float>(std::ceil(std::sqrt(cells / kMaxCells)));
        cw *= k;
        ch *= k;
    }
    const float shift = snap(offsetX);
    // Indices count from the drifted grid's origin, not the view's edge, so panning the camera
    // doesn't make the pattern swim.
    const auto i0 = static_cast<std::int64_t>(std::floor((view.x - shift) / cw));
    const auto i1 = static_cast<std::int64_t>(std::ceil((view.x + view.width - shift) / cw));
    const auto j0 = static_cast<std::int64_t>(std::floor(view.y / ch));
    const auto j1 = static_cast<std::int64_t>(std::ceil((view.y + view.height) / ch));
    // More fog both covers more of the view and thickens what is there.
    const float threshold = 0.6f - 0.24f * amount;
    // Thin fog fades all the way out, so switching it on never pops.
    const float strength = style.maxAlpha * std::min(1.0f, 3 * amount) * (0.35f + 0.65f * amount);
    const float evolve = time * 0.04f;
    const int steps = style.steps;
    // Stretches threshold..1 over the steps: at full amount the threshold is 0.36, so 4 steps give
    // 6.25 per unit of noise.
    const float perStep = static_cast<float>(steps) / (1 - threshold);

    for (std::int64_t j = j0; j < j1; ++j) {
        const float y = static_cast<float>(j) * ch;
        const float fromBottom = std::clamp((y + ch / 2 - view.y) / view.height, 0.0f, 1.0f);
        const float bias = 1 + style.lowBias * (1 - 2 * fromBottom);
        FbmRow row(seed, y / style.featureHeight + evolve);
        std::int64_t runStart = i0;
        int runLevel = 0;
        // The extra pass at i1 has level 0, which flushes a run reaching the right edge.
        for (std::int64_t i = i0; i <= i1; ++i) {
            int lvl = 0;
            if (i < i1) {
                const float n = row.at(static_cast<float>(i) * cw / style.featureWidth) * bias;
                const float v = (n - threshold) * perStep;
                // With 6.25 per unit, noise of 0.6 gives v = 1.5 and level 2. The cap is needed
                // because the bias can lift n above 1.
                lvl = v > 0 ? std::min(steps, static_cast<int>(v) + 1) : 0;
            }
            if (lvl == runLevel) continue;
            if (runLevel > 0) {
                Color c = style.color;
                c.a = strength *
                      (0.3f + 0.7f * static_cast<float>(runLevel) / static_cast<float>(steps));
                list.solid({static_cast<float>(runStart) * cw + shift, y,
                            static_cast<float>(i - runStart) * cw, ch},
                           c);
            }
            runStart = i;
            runLevel = lvl;
        }
    }
}

}  // namespace fx

}  // namespace eng
