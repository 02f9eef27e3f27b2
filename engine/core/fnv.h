// FNV-1a, 64 bits: small, and the same on every platform and standard library. For
// fingerprints (a scene's state, a kept clip's key), never for secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace eng {

class Fnv {
public:
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            value_ ^= p[i];
            value_ *= 1099511628211ull;
        }
    }
    void text(std::string_view s) {
        bytes(s.data(), s.size());
        bytes("", 1);  // "ab"+"c" must not hash as "a"+"bc"
    }
    template <class T>
    void number(T v) {
        bytes(&v, sizeof v);
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 14695981039346656037ull;
};

}  // namespace eng
