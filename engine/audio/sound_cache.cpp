/*
 * Files each clip as one binary file named by a hash, and reads it back only when the file agrees
 * with what was asked for. keep and find work out the same key from a clip's name and source, so
 * what one writes the other opens. The object holds nothing but a folder path; the rest of the
 * state is on disk, where several processes may share it. With an empty path, find, keep and
 * pruneStale do nothing.
 */
#include "engine/audio/sound_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "engine/core/fnv.h"
#include "engine/core/log.h"
#include "synth_fingerprint.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

constexpr char kMagic[8] = {'I', 'G', 'C', 'L', 'I', 'P', '1', '\n'};
constexpr const char* kSuffix = ".clip";

// What a kept file starts with; the samples follow it, then the clip's name.
struct Header {
    // Written as raw bytes in the machine's own byte order, so the order and width of these fields
    // are the file format: changing them calls for a new kMagic.
    char magic[8];
    std::uint64_t key;
    std::uint32_t sampleRate;
    std::uint32_t loops;
    std::uint64_t frames;
    std::uint64_t nameLength;
};

// find and keep must both take their key from here, or nothing kept would be found again.
std::uint64_t keyOf(std::string_view name, std::string_view source) {
    Fnv h;
    h.text(synth::sourceFingerprint);
    h.text(name);
    h.text(source);
    return h.value();
}

// write may take fewer bytes than asked, so this carries on from where it stopped until n is 0. A
// result of 0 or -1 ends it as a failure.
bool writeAll(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

SoundCache::SoundCache(fs::path dir) : dir_(std::move(dir)) {}

fs::path SoundCache::defaultDir() {
#ifdef __EMSCRIPTEN__
    return {};
#else
    if (const char* own = std::getenv("IDOLGUARD_SOUND_CACHE")) return own;
    // Relative values of XDG_CACHE_HOME are to be ignored, like an unset one.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "idolguard" / "sound";
    // An empty HOME counts as none: joined to the rest it would give a folder relative to the
    // working directory.
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "idolguard" / "sound";
    return {};
#endif
}

std::string SoundCache::fileName(std::string_view name, std::string_view source) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(keyOf(name, source)));
    return std::string(hex) + kSuffix;
}

std::optional<SoundClip> SoundCache::find(std::string_view name, std::string_view source) const {
    if (!enabled()) return std::nullopt;
    std::ifstream in(dir_ / fileName(name, source), std::ios::binary);
    Header h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return std::nullopt;
    // A clip of two hours is more than any file of ours makes: anything larger is damage.
    constexpr std::uint64_t kMostFrames = 44100ull * 60 * 120;
    // The header is checked before h.frames sizes a buffer, so a damaged count cannot ask for more
    // than kMostFrames samples.
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.key != keyOf(name, source) ||
        (h.sampleRate != 44100 && h.sampleRate != 22050) || h.frames > kMostFrames ||
        h.nameLength != name.size())
        return std::nullopt;
    SoundClip clip;
    clip.samples.resize(h.frames);
    std::string kept(name.size(), '\0');
    // A match needs every sample, the very same name and then the end of the file. Comparing the
    // name tells apart two names whose hashes collide.
    if (!in.read(reinterpret_cast<char*>(clip.samples.data()),
                 static_cast<std::streamsize>(h.frames * sizeof(float))) ||
        !in.read(kept.data(), static_cast<std::streamsize>(kept.size())) || kept != name || in.peek() != EOF)
        return std::nullopt;
    clip.name = std::move(kept);
    clip.sampleRate = static_cast<int>(h.sampleRate);
    clip.loops = h.loops != 0;
    return clip;
}

bool SoundCache::keep(const SoundClip& clip, std::string_view source) const {
    if (!enabled()) return false;
    std::error_code ec;
    // A failure here goes unread: the open below then fails and reports it.
    fs::create_directories(dir_, ec);
    const fs::path target = dir_ / fileName(clip.name, source);
    // A name of its own for each writer, opened only if nothing stands there (not even a link),
    // and renamed over the kept file in one step: two starts at once never see half a clip.
    std::random_device entropy;
    const fs::path temp = target.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(entropy());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.key = keyOf(clip.name, source);
    h.sampleRate = static_cast<std::uint32_t>(clip.sampleRate);
    h.loops = clip.loops ? 1 : 0;
    h.frames = clip.samples.size();
    h.nameLength = clip.name.size();
    const bool written = writeAll(fd, &h, sizeof h) &&
                         writeAll(fd, clip.samples.data(), clip.samples.size() * sizeof(float)) &&
                         writeAll(fd, clip.name.data(), clip.name.size());
    // Closed whether or not the writing worked, and before the rename, since close can still
    // report a write that failed late.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

void SoundCache::pruneStale(const std::vector<std::string>& inUse) const {
    if (!enabled()) return;
    std::error_code ec;
    const auto weekAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 7);
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // Files with other names are left alone. A .tmp- file is what a writer stopped midway
        // leaves behind.
        if (!file.ends_with(kSuffix) && file.find(".tmp-") == std::string::npos) continue;
        if (std::find(inUse.begin(), inUse.end(), file) != inUse.end()) continue;
        std::error_code timeFault;
        const auto written = fs::last_write_time(it->path(), timeFault);
        // The age test also spares a temporary file that another process is writing now. A file
        // whose time cannot be read stays.
        if (!timeFault && written < weekAgo) fs::remove(it->path(), timeFault);
    }
}

}  // namespace eng
