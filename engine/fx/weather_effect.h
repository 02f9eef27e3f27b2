// What rain and snow share: a component that draws itself over the camera's whole view, eases
// its intensities toward the values it is given, and simulates its particles on scaled time
// from its own seeded random source.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/render/drawable.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"

namespace eng {

class WeatherEffect : public Component, public WorldDrawable {
public:
    // 0..1: scales every part of the effect; 0 draws nothing and costs nothing.
    float master = 1;
    // Drawn with the world's sprites in ascending layer, then order: above the battlefield.
    int sortingLayer = 100;
    int sortingOrder = 0;
    // The particles' and flashes' random source; 0 takes a seed from the scene's source.
    int seed = 0;

    int drawLayer() const override { return sortingLayer; }
    int drawOrder() const override { return sortingOrder; }

    void start() override;
    void update() override;
    void drawWorld(DrawList& list, const DrawContext& context) override;

    // The world rectangle the effect covers: the camera's view at the last draw (before the
    // first draw, the default camera's at 1280x720).
    const Rect& view() const { return view_; }
    // Seconds of scaled time the effect has run.
    double time() const { return time_; }
    // Jumps the shown intensities to the fields, skipping the fade (a scene that opens with
    // weather already there).
    virtual void snapToTargets() = 0;

protected:
    // The easing's time constant: a change is two thirds there after this long and lands
    // within about four times it.
    static constexpr float kEaseSeconds = 0.18f;
    // Moves `shown` toward `target` (already clamped) over a fraction of a second.
    static void ease(float& shown, float target, float dt);
    // 0..1, with NaN and infinities read as 0 and 1 so a bad value never reaches the pools.
    static float level(float value);
    // -1..1 for wind: the sign is the direction (positive blows toward +x).
    static float signedLevel(float value);

    // Sizes the pools (once, at start).
    virtual void allocate() = 0;
    // Eases the shown intensities toward the fields.
    virtual void easeLevels(float dt) = 0;
    // True when nothing is shown and nothing is asked for: no update, no drawing.
    virtual bool dormant() const = 0;
    // Forgets every particle and flash, on going dormant: waking starts afresh.
    virtual void sleep() = 0;
    virtual void simulate(float dt) = 0;
    // Brings every particle from the old region (the view with the effect's margin) into the
    // new one as the camera moves (fx::relocate).
    virtual void relocate(const Rect& from, const Rect& to) = 0;
    virtual void draw(DrawList& list) = 0;
    // How far past the view's edges particles may live, in world units.
    virtual float margin() const = 0;

    Rng& rng() { return rng_; }
    Rect region() const;

private:
    void follow(const Rect& view);

    Rng rng_;
    Rect view_{};
    Vec2 screen_{1280, 720};
    double time_ = 0;
    bool ready_ = false;
    bool asleep_ = false;
};

namespace fx {

// One art pixel in world units.
inline constexpr float kPixel = 0.1f;

inline Color withAlpha(Color c, float a) {
    c.a = a;
    return c;
}

// The world's art-pixel grid: values snap down onto it so every edge is a whole art pixel.
float snap(float worldValue);
// `v` wrapped into [lo, lo + span).
float wrap(float v, float lo, float span);
// A particle's new place when the region it lives in moves from `from` to `to`. A pan wraps it
// round, so it keeps its place in the world wherever the two overlap; a zoom stretches the
// old region onto the new one, so the particles cover the new view evenly at once.
Vec2 relocate(Vec2 p, const Rect& from, const Rect& to);
// A well-mixed hash of a grid cell, for things fixed to the world's grid.
std::uint32_t cellHash(std::uint32_t seed, std::int64_t x, std::int64_t y);
// Smooth value noise in 0..1 along one row (fixed y), the same for a seed on every platform.
// Read left to right, the lattice is hashed once per lattice cell rather than four times per
// sample, which is most of a fog layer's cost.
class NoiseRow {
public:
    NoiseRow(std::uint32_t seed, float y);
    float at(float x) {
        if (!(x >= cellX_ && x < cellX_ + 1) && !load(x)) return 0;  // also catches NaN
        const float t = x - cellX_;
        return left_ + (right_ - left_) * (t * t * (3 - 2 * t));
    }

private:
    bool load(float x);
    float column(std::int64_t ix) const;

    std::uint32_t seed_;
    std::int64_t iy_ = 0;
    float ty_ = 0;
    bool valid_ = false;
    std::int64_t ix_ = 0;
    float cellX_ = std::numeric_limits<float>::quiet_NaN();  // the lattice cell in hand
    float left_ = 0, right_ = 0;
};

// Two octaves of it, still in 0..1; the finer one runs along x only, so patches stretch into
// sideways wisps rather than grains.
class FbmRow {
public:
    FbmRow(std::uint32_t seed, float y) : coarse_(seed, y), fine_(seed + 101, y + 5) {}
    float at(float x) { return (2 * coarse_.at(x) + fine_.at(2.7f * x + 17)) / 3; }

private:
    NoiseRow coarse_, fine_;
};

// A drifting layer of pixel fog: horizontal bands of cells whose opacity comes in a few steps.
struct FogStyle {
    Color color{1, 1, 1, 1};
    float maxAlpha = 0.4f;       // of the thickest cells at full fog
    float cellWidth = 4;         // art pixels
    float cellHeight = 3;        // art pixels
    float featureWidth = 9;      // world units of one patch across
    float featureHeight = 1.5f;  // world units of one band's height
    float lowBias = 0.35f;       // how much thicker it lies toward the bottom of the view
    int steps = 4;               // opacity steps
};
// Draws the layer over `view`, shifted by `offsetX` (the drift so far) and evolving with `time`.
void drawFog(DrawList& list, const Rect& view, const FogStyle& style, float amount, float offsetX,
             float time, std::uint32_t seed);

}  // namespace fx

}  // namespace eng
