// The save file's layout, shared by the store and its tests. Not for game code.
//
//   offset size
//        0    4  magic "IGSV"
//        4    2  format version, little-endian
//        6    4  PBKDF2-HMAC-SHA256 iteration count, little-endian
//       10   16  salt
//       26   12  AES-GCM IV, fresh for every write
//       38    n  AES-256-GCM ciphertext of the UTF-8 JSON payload
//     38+n   16  GCM tag
//
// The 38 header bytes are the GCM additional data, so a changed header fails like changed
// ciphertext does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/store/crypto.h"
#include "engine/store/store.h"

namespace eng::savefile {

inline constexpr std::array<std::uint8_t, 4> magic{'I', 'G', 'S', 'V'};
inline constexpr std::uint16_t formatVersion = 1;
inline constexpr std::size_t saltSize = 16;
// About 10 ms on a desktop: open stays quick even when it has to try both files and start a
// new one. The password ships inside the game, so more would only slow the player down.
inline constexpr std::uint32_t defaultIterations = 20000;
// A header asking for more is refused before deriving anything, so a damaged count cannot
// stall the start of the game.
inline constexpr std::uint32_t maxIterations = 1000000;

inline constexpr std::size_t versionOffset = 4;
inline constexpr std::size_t iterationsOffset = 6;
inline constexpr std::size_t saltOffset = 10;
inline constexpr std::size_t ivOffset = 26;
inline constexpr std::size_t headerSize = 38;
inline constexpr std::size_t minimumFileSize = headerSize + crypto::tagSize;

using Salt = std::array<std::uint8_t, saltSize>;
using Iv = std::array<std::uint8_t, crypto::ivSize>;

struct Header {
    std::uint16_t version = formatVersion;
    std::uint32_t iterations = defaultIterations;
    Salt salt{};
    Iv iv{};
};

std::array<std::uint8_t, headerSize> encodeHeader(const Header& header);
// Checks size, magic, version and iteration count. On failure returns nullopt and puts a
// reason for the log into `why`.
std::optional<Header> decodeHeader(crypto::ByteView file, std::string& why);

// A payload that decrypted but does not hold what this build writes.
class FormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

nlohmann::ordered_json encodeValue(const StoreValue& value);
// {"key": {"type": "int", "value": 3}, ...}
nlohmann::ordered_json encodeValues(const StoreValues& values);
// The plain text that is encrypted: {"values": encodeValues(...)}.
std::string encodePayload(const StoreValues& values);
// Throws FormatError naming what is wrong (and the key, when it is one value).
StoreValues decodePayload(std::string_view text);

}  // namespace eng::savefile
