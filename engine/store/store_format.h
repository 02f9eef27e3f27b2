// The save file's layout, shared by the store and its tests. Not for game code.
//
//   offset size
//        0    4  magic "IGSV"
//        4    2  format version (2), little-endian
//        6    4  PBKDF2-HMAC-SHA256 iteration count, little-endian
//       10   16  salt
//       26   12  AES-GCM IV, fresh for every write
//       38   12  key-check IV
//       50   16  key check: the GCM tag of an empty message sealed under the key and that IV
//       66    n  AES-256-GCM ciphertext of the UTF-8 JSON payload
//     66+n   16  GCM tag
//
// The header bytes are the GCM additional data, so a changed header fails like changed
// ciphertext does. The key check tells a file written under another password (it fails) from a
// damaged one (it passes, the payload's tag does not). Version 1 files, written by earlier
// builds, have no key check: their header ends at 38 and they are still read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/store/crypto.h"
#include "engine/store/store.h"

namespace eng::savefile {

inline constexpr std::array<std::uint8_t, 4> magic{'I', 'G', 'S', 'V'};
inline constexpr std::uint16_t formatVersion = 2;
// The oldest version still read: saves of earlier builds stay readable.
inline constexpr std::uint16_t oldestFormatVersion = 1;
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
inline constexpr std::size_t keyCheckIvOffset = 38;
inline constexpr std::size_t keyCheckOffset = 50;
inline constexpr std::size_t headerSize = 66;
inline constexpr std::size_t headerSizeV1 = 38;
inline constexpr std::size_t minimumFileSize = headerSize + crypto::tagSize;
inline constexpr std::size_t minimumFileSizeV1 = headerSizeV1 + crypto::tagSize;
// The additional data of the key check's empty message.
inline constexpr std::string_view keyCheckLabel = "idolguard save key check";

using Salt = std::array<std::uint8_t, saltSize>;
using Iv = std::array<std::uint8_t, crypto::ivSize>;

using KeyCheck = std::array<std::uint8_t, crypto::tagSize>;

struct Header {
    std::uint16_t version = formatVersion;
    std::uint32_t iterations = defaultIterations;
    Salt salt{};
    Iv iv{};
    Iv keyCheckIv{};    // version 2 on
    KeyCheck keyCheck{};  // version 2 on

    std::size_t size() const { return version == 1 ? headerSizeV1 : headerSize; }
    bool hasKeyCheck() const { return version >= 2; }
};

// Why a file is not read. Damage cannot be mended, so the store falls back to the backup and
// moves the file aside. A file that this build cannot read (written by a newer one, or under
// another password, or not readable by this user) may well be read again by the right build
// or once its permissions are fixed, so it is never moved or written over.
enum class Fault { damaged, foreign };

// Writes a header of the current version.
std::array<std::uint8_t, headerSize> encodeHeader(const Header& header);
// Checks size, magic, version and iteration count. On failure returns nullopt, puts a reason
// for the log into `why` and, when asked, which kind of fault it is into `fault`.
std::optional<Header> decodeHeader(crypto::ByteView file, std::string& why, Fault* fault = nullptr);

// A payload that decrypted but does not hold what this build writes. foreign(): it holds what
// a newer build writes (a type this one does not know), rather than being malformed.
class FormatError : public std::runtime_error {
  public:
    explicit FormatError(const std::string& what, Fault fault = Fault::damaged)
        : std::runtime_error(what), fault_(fault) {}
    bool foreign() const { return fault_ == Fault::foreign; }

  private:
    Fault fault_;
};

nlohmann::ordered_json encodeValue(const StoreValue& value);
// {"key": {"type": "int", "value": 3}, ...}
nlohmann::ordered_json encodeValues(const StoreValues& values);
// The plain text that is encrypted: {"values": encodeValues(...)}.
std::string encodePayload(const StoreValues& values);
// Throws FormatError naming what is wrong (and the key, when it is one value), and nothing else.
StoreValues decodePayload(std::string_view text);

}  // namespace eng::savefile
