// A weather's sound loop that follows its picture: it swells as the weather fades in and fades
// out with it, and stops once the picture has gone, so switching a weather never cuts its sound
// off mid-wave (which would click).
#pragma once

#include "engine/core/handle.h"
#include "engine/fx/rain_effect.h"
#include "engine/scene/component.h"

namespace game {

class weatherLoop : public eng::Component {
public:
    static constexpr const char* kTypeName = "weatherLoop";

    // The effect whose shown level the loop follows (set in the scene).
    eng::Handle<eng::RainEffect> effect;
    // The loop's level at a weather in full: the sound volume of the settings.
    float volume = 1;

    void fields(eng::FieldVisitor& f) override;
    void update() override;

    // Starts the loop (silent, to swell with the picture) unless it still sounds.
    void begin();
};

}  // namespace game
