// The few cryptographic primitives the save store needs, behind a tiny interface: the desktop
// build implements it with OpenSSL (crypto_openssl.cpp); the browser build, which has no
// OpenSSL, gets its own implementation beside it. Nothing outside engine/store uses this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

}  // namespace eng::crypto
