// The OpenAL output (OpenAL Soft on the desktop, the browser build's own OpenAL on the web).
#pragma once

#include <memory>

#include "engine/audio/audio_system.h"

namespace eng {

// Opens the default device; nothing when there is none (no sound card, no sound server).
std::unique_ptr<AudioSystem> createOpenAlAudio(const AudioOptions& options);

}  // namespace eng
