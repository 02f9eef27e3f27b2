// Rain over the camera's view: pixel streaks and splashes, drifting fog and lightning.
//
//   auto& rain = weather.addComponent<RainEffect>();
//   rain.rain = 0.8f;
//   rain.lightning = 0.3f;
//   rain.master = 0;  // later: fades out over a fraction of a second
//
// Every intensity can change at any time; what is drawn eases toward it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/fx/weather_effect.h"

namespace eng {

class RainEffect : public WeatherEffect {
public:
    static constexpr const char* kTypeName = "RainEffect";

    // Most streaks in the view at once, at full rain; the pool's size.
    static constexpr int kMaxDrops = 420;
    static constexpr int kMaxSplashes = 48;
    static constexpr int kMaxBoltRuns = 160;

    // 0..1 each (master is in WeatherEffect).
    float rain = 0.7f;       // how many streaks fall, and how fast
    float fog = 0.3f;        // a drifting grey-blue fog
    float lightning = 0.2f;  // how often the sky flashes; bolts from about half up
    // -1..1: slants the streaks and drifts the fog; the sign is the direction (+x for positive).
    float wind = 0.15f;
    bool splashes = true;  // drops bursting on the ground

    void fields(FieldVisitor& f) override;
    void snapToTargets() override;

    // What is shown now, after easing (the fields are what it eases toward). Sounds that
    // follow the weather read these, so they fade with the picture.
    struct Levels {
        float master = 0, rain = 0, fog = 0, lightning = 0, wind = 0;
    };
    const Levels& shown() const { return shown_; }

    // Streaks falling now.
    int activeParticles() const { return activeDrops_; }
    int activeSplashes() const;
    // Flashes since the start, and how many of them had a bolt; a sound can listen for a change.
    int flashCount() const { return flashCount_; }
    int boltCount() const { return boltCount_; }
    // Opacity of the whole-view flash this frame (0 between flashes).
    float flashLevel() const;

protected:
    void allocate() override;
    void easeLevels(float dt) override;
    bool dormant() const override;
    void sleep() override;
    void simulate(float dt) override;
    void relocate(const Rect& from, const Rect& to) override;
    void draw(DrawList& list) override;
    // Heads stay this close to the view; a streak reaches up to 1.5 units past it.
    float margin() const override { return 0.5f; }

private:
    struct Drop {
        Vec2 pos;         // the head, lowest point of the streak
        float depth = 1;  // 0.55 far .. 1 near: speed, length, brightness
        float fade = 0;   // 0..1 after appearing
        bool live = false;
    };
    struct Splash {
        Vec2 pos;
        float age = 0;
        bool live = false;
    };
    struct BoltRun {
        Rect r;
        bool branch = false;
    };

    void spawnDrop(Drop& d, const Rect& region, bool anywhere);
    void spawnSplash(const Rect& region);
    void strike();
    float slant() const;
    float fallSpeed(const Drop& d) const;

    Levels shown_;
    std::vector<Drop> drops_;
    std::vector<Splash> splashes_;
    std::array<BoltRun, kMaxBoltRuns> bolt_{};
    int boltRuns_ = 0;
    Vec2 boltSize_;  // of the view it struck in
    int activeDrops_ = 0;
    float splashDebt_ = 0;  // splashes owed to the spawn rate, carried between frames
    float fogDrift_ = 0;
    std::uint32_t fogSeed_ = 0;
    // Lightning: hazard summed until it passes a random threshold, so a changing rate stays
    // a proper random process and a seed repeats the same storm.
    float hazard_ = 0;
    float nextFlash_ = 1;
    float flashAge_ = -1;  // < 0: no flash
    float flashPeak_ = 0;
    int flashCount_ = 0;
    int boltCount_ = 0;
};

}  // namespace eng
