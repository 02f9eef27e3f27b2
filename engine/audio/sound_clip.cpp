#include "engine/audio/sound_clip.h"

#include <cmath>

namespace eng {

float SoundClip::peak() const {
    float p = 0;
    for (float s : samples) p = std::fmax(p, std::fabs(s));
    return p;
}

std::int16_t toPcm16(float sample) {
    // NaN reads as silence rather than as whatever the cast would make of it.
    if (!(sample == sample)) return 0;
    const float scaled = std::round(sample * 32767.0f);
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(scaled);
}

std::vector<std::int16_t> SoundClip::pcm16(float gain) const {
    std::vector<std::int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = toPcm16(samples[i] * gain);
    return out;
}

SoundClip SoundClip::fromPcm16(std::string name, int sampleRate,
                               const std::vector<std::int16_t>& pcm) {
    SoundClip clip;
    clip.name = std::move(name);
    clip.sampleRate = sampleRate;
    clip.samples.resize(pcm.size());
    // The same scale as pcm16, so a round trip gives back the same integers; -32768 is the one
    // value past -1.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        clip.samples[i] = std::fmax(-1.0f, pcm[i] / 32767.0f);
    return clip;
}

}  // namespace eng
