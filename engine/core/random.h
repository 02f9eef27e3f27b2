// Seeded random numbers. The mapping from raw bits to ranges is our own, so a seed gives the
// same run on every standard library (the desktop and the browser build differ there).
#pragma once

#include <cstdint>
#include <random>

namespace eng {

class Rng {
public:
    explicit Rng(std::uint32_t seed = 1) : engine_(seed) {}

    void seed(std::uint32_t s) { engine_.seed(s); }

    // Uniform in [lo, hiExclusive); lo when the range is empty.
    int range(int lo, int hiExclusive);
    // Uniform in [lo, hi], both bounds reachable.
    float range(float lo, float hi);
    // A whole number of degrees, uniform in [lo, hi], both bounds included.
    int wholeDegrees(int lo, int hi) { return range(lo, hi + 1); }
    // Uniform in [0, 1], both bounds included.
    float unit();
    std::uint32_t bits() { return static_cast<std::uint32_t>(engine_()); }

private:
    std::mt19937 engine_;
};

}  // namespace eng
