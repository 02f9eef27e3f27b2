// Clips already synthesised, kept on disk so that a start does not make them again: each is
// filed under a hash of its name, the text of the file it was made from and the synthesiser's
// own sources, so any change to one of them misses and the clip is made afresh. A kept file is
// only ever a copy: one that is missing, cut short or otherwise unreadable is made again and
// written over.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/sound_clip.h"

namespace eng {

class SoundCache {
public:
    // An empty folder keeps nothing: every clip is synthesised.
    explicit SoundCache(std::filesystem::path dir);

    // IDOLGUARD_SOUND_CACHE if set (empty: no cache), else $XDG_CACHE_HOME/idolguard/sound,
    // else ~/.cache/idolguard/sound; empty (no cache) in the browser and without a home.
    static std::filesystem::path defaultDir();

    bool enabled() const { return !dir_.empty(); }
    const std::filesystem::path& dir() const { return dir_; }

    // The clip `name` made from `source`, if a readable copy of exactly that is kept.
    std::optional<SoundClip> find(std::string_view name, std::string_view source) const;
    // Keeps `clip`, made from `source`; false (and nothing left behind) when it cannot.
    bool keep(const SoundClip& clip, std::string_view source) const;
    // Removes kept clips other than `inUse` (file names) last written over a week ago.
    void pruneStale(const std::vector<std::string>& inUse) const;

    // The file name a clip made from `source` is kept under.
    static std::string fileName(std::string_view name, std::string_view source);

private:
    std::filesystem::path dir_;
};

}  // namespace eng
