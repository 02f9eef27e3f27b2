/*
 * Builds a complete WAV file in memory, then writes it out in one call. encodeWav lays down a
 * 44-byte header and the samples through small helpers that append single bytes, lowest first, so
 * the result is little-endian on any host. writeWav saves those bytes and reports failure.
 */
#include "engine/audio/wav.h"

#include <fstream>

#include "engine/core/log.h"

namespace eng {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Four letters plus the terminator, which is not written; a literal of another length does not
// compile.
void putTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> encodeWav(const SoundClip& clip) {
    const std::vector<std::int16_t> pcm = clip.pcm16();
    const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
    const auto rate = static_cast<std::uint32_t>(clip.sampleRate);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // Counts what follows this field: the 44 header bytes less the 8 of tag and size, so 100
    // samples give 236.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);  // size of the format block
    put16(out, 1);   // integer PCM
    put16(out, 1);   // mono
    put32(out, rate);
    put32(out, rate * 2);  // bytes per second
    put16(out, 2);         // bytes per frame
    put16(out, 16);        // bits per sample
    putTag(out, "data");
    put32(out, dataBytes);
    // The cast keeps the bits: -2 becomes 0xfffe, stored as fe ff.
    for (std::int16_t s : pcm) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

bool writeWav(const SoundClip& clip, const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = encodeWav(clip);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        log::error("audio: cannot write ", clip.name, " to ", path.string());
        return false;
    }
    return true;
}

}  // namespace eng
