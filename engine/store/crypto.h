// The few cryptographic primitives the save store needs, behind a tiny interface: the desktop
// build implements it with OpenSSL (crypto_openssl.cpp); the browser build, which has no
// OpenSSL, with the browser's Web Crypto (crypto_webcrypto.cpp). Nothing outside engine/store
// uses this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace eng::crypto {

inline constexpr std::size_t keySize = 32;  // AES-256
inline constexpr std::size_t ivSize = 12;   // the GCM nonce size that needs no extra hashing
inline constexpr std::size_t tagSize = 16;

using Key = std::array<std::uint8_t, keySize>;
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Fills `out` from the system's secure random source; false if it is not available.
bool randomBytes(std::span<std::uint8_t> out);

// PBKDF2-HMAC-SHA256. nullopt on a failure of the implementation (or zero iterations).
std::optional<Key> deriveKey(std::string_view password, ByteView salt, std::uint32_t iterations);

// AES-256-GCM. seal returns ciphertext followed by the 16-byte tag; `aad` is authenticated but
// not encrypted. open returns the plaintext, or nullopt when the tag does not match (damaged
// data, other additional data, or another key) or the input is too short to hold a tag.
std::optional<Bytes> seal(const Key& key, ByteView iv, ByteView aad, ByteView plaintext);
std::optional<Bytes> open(const Key& key, ByteView iv, ByteView aad, ByteView sealed);

// The same three for a caller that can wait, which is what the store uses: Web Crypto only
// answers asynchronously. The inputs are copied before these return; `done` runs exactly once,
// before they return where the implementation answers at once (the desktop's), later from the
// browser's event loop otherwise. The synchronous forms above exist only on the desktop.
using KeyDone = std::function<void(std::optional<Key>)>;
using BytesDone = std::function<void(std::optional<Bytes>)>;
void deriveKeyThen(std::string_view password, ByteView salt, std::uint32_t iterations, KeyDone done);
void sealThen(const Key& key, ByteView iv, ByteView aad, ByteView plaintext, BytesDone done);
void openThen(const Key& key, ByteView iv, ByteView aad, ByteView sealed, BytesDone done);

// True where the ...Then forms call `done` before they return.
#ifdef __EMSCRIPTEN__
inline constexpr bool answersAtOnce = false;
#else
inline constexpr bool answersAtOnce = true;
#endif

}  // namespace eng::crypto
