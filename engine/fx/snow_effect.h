// Snow over the camera's view: swaying pixel flakes, a cold pale fog and a white cover that
// builds up from the bottom of the view.
//
//   auto& snow = weather.addComponent<SnowEffect>();
//   snow.snow = 0.6f;
//   snow.snowLevel = 0.4f;
//
// Every intensity can change at any time; what is drawn eases toward it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/fx/weather_effect.h"

namespace eng {

class SnowEffect : public WeatherEffect {
public:
    static constexpr const char* kTypeName = "SnowEffect";

    // Most flakes in the view at once, at full snow; the pool's size.
    static constexpr int kMaxFlakes = 480;

    // 0..1 each (master is in WeatherEffect).
    float snow = 0.6f;       // how many flakes fall, and how many of them are big
    float fog = 0.25f;       // a cold, pale fog
    float snowLevel = 0.3f;  // the white cover: none at 0, thick at 1
    // -1..1: drifts flakes and fog; the sign is the direction (+x for positive).
    float wind = 0.1f;

    void fields(FieldVisitor& f) override;
    void snapToTargets() override;

    // What is shown now, after easing (the fields are what it eases toward).
    struct Levels {
        float master = 0, snow = 0, fog = 0, snowLevel = 0, wind = 0;
    };
    const Levels& shown() const { return shown_; }

    // Flakes falling now.
    int activeParticles() const { return activeFlakes_; }

protected:
    void allocate() override;
    void easeLevels(float dt) override;
    bool dormant() const override;
    void sleep() override;
    void simulate(float dt) override;
    void relocate(const Rect& from, const Rect& to) override;
    void draw(DrawList& list) override;
    // Flakes with their sway reach up to 1.3 units past the view.
    float margin() const override { return 0.6f; }

private:
    struct Flake {
        Vec2 pos;            // without the sway
        float depth = 1;     // 0.4 far .. 1 near: speed, size, brightness
        float phase = 0;     // of the sway
        float swayRate = 1;  // radians a second
        float sizeRoll = 1;  // below the snow's threshold: a two-pixel flake
        float fade = 0;
        bool live = false;
    };

    void spawnFlake(Flake& f, const Rect& region, bool anywhere);
    void drawCover(DrawList& list, float amount);

    Levels shown_;
    std::vector<Flake> flakes_;
    int activeFlakes_ = 0;
    float fogDrift_ = 0;
    std::uint32_t fogSeed_ = 0;
    std::uint32_t coverSeed_ = 0;
};

}  // namespace eng
