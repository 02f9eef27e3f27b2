#include "game/home/weather_loop.h"

#include "engine/audio/audio_source.h"
#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace game {

namespace {

// Below this the picture has all but gone; the easing lands on 0 soon after.
constexpr float kSilent = 1e-3f;

}  // namespace

void weatherLoop::fields(eng::FieldVisitor& f) {
    f("effect", effect);
    f("volume", volume);
}

void weatherLoop::begin() {
    auto* source = node().getComponent<eng::AudioSource>();
    if (!source || source->isPlaying()) return;
    source->setVolume(0);
    source->play();
}

void weatherLoop::update() {
    auto* source = node().getComponent<eng::AudioSource>();
    const eng::RainEffect* picture = effect.get();
    if (!source || !picture || !source->isPlaying()) return;
    const float level = picture->shown().master;
    source->setVolume(volume * level);
    if (picture->master <= 0 && level <= kSilent) source->stop();
}

}  // namespace game
