// A clip: one mono sound in memory, ready to be handed to the audio system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

struct SoundClip {
    // "voice/click": what components and game code play it by.
    std::string name;
    // 44100 or 22050. Long beds and music use the lower rate to halve their memory.
    int sampleRate = 44100;
    // Mono samples in [-1, 1]. Kept as floats so tools and tests see exactly what was made;
    // the device gets 16-bit copies.
    std::vector<float> samples;
    // Made to repeat: its last sample runs on into its first.
    bool loops = false;

    std::size_t frames() const { return samples.size(); }
    double seconds() const {
        return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
    }
    // The largest absolute sample.
    float peak() const;

    // 16-bit copy scaled by `gain`, saturating instead of wrapping.
    std::vector<std::int16_t> pcm16(float gain = 1.0f) const;
    static SoundClip fromPcm16(std::string name, int sampleRate,
                               const std::vector<std::int16_t>& pcm);
};

// Saturating float to 16-bit conversion of one sample.
std::int16_t toPcm16(float sample);

}  // namespace eng
