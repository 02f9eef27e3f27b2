// Every sound of the game, synthesised once at start from the parameter files:
// assets/sound/<name>.json (effects, looping beds) and assets/music/<name>.json (songs) become
// clips named "voice/<name>".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/sound_clip.h"

namespace eng {

class Assets;
class AudioSystem;
class SoundCache;

class SoundLibrary {
public:
    // Synthesises every file under sound/ and music/, or takes the clip from `cache` when it
    // keeps one made from the same file by the same synthesiser (and keeps what it makes). A
    // faulty file is reported once, with the file and the field at fault, and skipped. Returns
    // how many clips were made.
    std::size_t loadAll(const Assets& assets, const SoundCache* cache = nullptr);
    // One file by asset path, "sound/click" or "music/mainBgm"; false when it is faulty.
    bool load(const Assets& assets, std::string_view path, const SoundCache* cache = nullptr);

    std::shared_ptr<const SoundClip> find(std::string_view name) const;
    const std::vector<std::shared_ptr<const SoundClip>>& clips() const { return clips_; }
    // The faults of the files that were skipped, as logged.
    const std::vector<std::string>& faults() const { return faults_; }
    // Wall-clock seconds the last loadAll spent synthesising.
    double synthesisSeconds() const { return synthesisSeconds_; }
    // How many clips of the last loadAll came from the cache.
    std::size_t fromCache() const { return fromCache_; }

    // Hands every clip to the audio system.
    void uploadTo(AudioSystem& audio) const;

    // "sound/ui/click" → "voice/click".
    static std::string clipName(std::string_view path);

private:
    std::vector<std::shared_ptr<const SoundClip>> clips_;
    std::vector<std::string> faults_;
    double synthesisSeconds_ = 0;
    std::size_t fromCache_ = 0;
    std::vector<std::string> cacheFiles_;  // the kept files the last loadAll used
};

}  // namespace eng
