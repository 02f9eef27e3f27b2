// SHA-256 (FIPS 180-4), computed here rather than by a crypto library so that it gives its answer
// at once on every platform: the browser's Web Crypto only answers asynchronously, and a value
// typed on screen is checked the moment the player presses the button.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace eng {

std::array<std::uint8_t, 32> sha256(std::string_view data);
// The digest as 64 lower-case hexadecimal digits, the form CMake's string(SHA256) writes.
std::string sha256Hex(std::string_view data);

}  // namespace eng
