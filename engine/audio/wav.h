// Writing clips as WAV files, so a developer can listen to what the synthesiser made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/audio/sound_clip.h"

namespace eng {

// The clip as a 16-bit mono PCM WAV file.
std::vector<std::uint8_t> encodeWav(const SoundClip& clip);
// Writes encodeWav(clip) to `path`; false (and an error in the log) when it cannot.
bool writeWav(const SoundClip& clip, const std::filesystem::path& path);

}  // namespace eng
