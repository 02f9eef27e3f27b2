/*
 * Turns parameter files into clips held in memory and hands them to the audio system. loadAll
 * lists both asset folders and passes each path to load, which takes the clip from the cache or
 * synthesises it and appends it to clips_. A file that fails adds a line to faults_ and the rest
 * still load. Clips are shared and immutable, so find and uploadTo give out the same objects.
 */
#include "engine/audio/sound_library.h"

#include <chrono>

#include "engine/audio/audio_system.h"
#include "engine/audio/sound_cache.h"
#include "engine/audio/sound_file.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace eng {

std::string SoundLibrary::clipName(std::string_view path) {
    const auto slash = path.rfind('/');
    // Folders are dropped, so "sound/ui/click" and "music/click" both give "voice/click"; load
    // accepts whichever comes first.
    return "voice/" + std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool SoundLibrary::load(const Assets& assets, std::string_view path, const SoundCache* cache) {
    const std::string file = std::string(path) + ".json";
    auto fault = [&](const std::string& text) {
        faults_.push_back(text);
        log::once(log::Level::error, text);
        return false;
    };
    const bool isMusic = path.substr(0, 6) == "music/";
    if (!isMusic && path.substr(0, 6) != "sound/")
        return fault(file + ": not under sound/ or music/");
    const std::string name = clipName(path);
    if (find(name)) return fault(file + ": another file already made '" + name + "'");
    const auto text = assets.readText(path, ".json");
    if (!text) return fault(file + ": cannot be read");
    // The kind of file is part of what made the clip: its path goes into the key with its text.
    const std::string source = std::string(path) + "\n" + *text;
    if (cache) {
        // Recorded before the lookup, so a clip synthesised below is also on the list that loadAll
        // gives to pruneStale.
        cacheFiles_.push_back(SoundCache::fileName(name, source));
        if (std::optional<SoundClip> kept = cache->find(name, source)) {
            clips_.push_back(std::make_shared<const SoundClip>(std::move(*kept)));
            ++fromCache_;
            return true;
        }
    }
    try {
        SoundClip clip =
            isMusic ? synth::synthesizeSong(*text, name) : synth::synthesizeEffect(*text, name);
        // Must come before the move below, which empties the clip. A failed write costs only a
        // warning, and the clip is still used.
        if (cache && cache->enabled() && !cache->keep(clip, source))
            log::once(log::Level::warning, "audio: sounds cannot be kept in " + cache->dir().string() +
                                            "; they are made again at every start");
        clips_.push_back(std::make_shared<const SoundClip>(std::move(clip)));
        return true;
    } catch (const synth::SoundFileError& e) {
        return fault(file + ": " + (e.field().empty() ? "" : e.field() + ": ") + e.what());
    }
}

std::size_t SoundLibrary::loadAll(const Assets& assets, const SoundCache* cache) {
    const auto begin = std::chrono::steady_clock::now();
    std::size_t made = 0;
    double seconds = 0;
    // Only the cache tallies restart here; clips_ and faults_ carry over, so a file loaded earlier
    // is now reported as a duplicate name.
    fromCache_ = 0;
    cacheFiles_.clear();
    for (const char* folder : {"sound", "music"}) {
        for (const std::string& path : assets.list(folder, ".json")) {
            if (!load(assets, path, cache)) continue;
            ++made;
            // A successful load appends exactly one clip, so back() is the one just made.
            seconds += clips_.back()->seconds();
        }
    }
    if (cache) cache->pruneStale(cacheFiles_);
    // The span also covers reading files, cache lookups and pruning.
    synthesisSeconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    log::info("audio: ", made, " clips (", static_cast<int>(seconds + 0.5), " s of sound) in ",
              static_cast<int>(synthesisSeconds_ * 1000 + 0.5), " ms, ", made - fromCache_,
              " synthesised, ", fromCache_, " kept from an earlier start");
    return made;
}

// Expects the full clip name, "voice/click" rather than "click"; null when there is none.
std::shared_ptr<const SoundClip> SoundLibrary::find(std::string_view name) const {
    for (const auto& c : clips_)
        if (c->name == name) return c;
    return nullptr;
}

void SoundLibrary::uploadTo(AudioSystem& audio) const {
    for (const auto& c : clips_) audio.addClip(c);
}

}  // namespace eng
