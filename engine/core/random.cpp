/*
 * Turns raw 32-bit draws into bounded integers and floats. An integer range may take several
 * draws, or none when empty, which shifts what later calls on the same generator return.
 */
#include "engine/core/random.h"

namespace eng {

int Rng::range(int lo, int hiExclusive) {
    if (hiExclusive <= lo) return lo;
    const std::uint64_t span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(hiExclusive) - lo);
    // Lemire's multiply-and-reject: unbiased for every span below 2^32.
    std::uint64_t product = static_cast<std::uint64_t>(bits()) * span;
    auto low = static_cast<std::uint32_t>(product);
    if (low < span) {
        // This equals 2^32 mod span, the number of low values to reject: 4 for a span of 6.
        const auto threshold = static_cast<std::uint32_t>((0x100000000ULL - span) % span);
        while (low < threshold) {
            product = static_cast<std::uint64_t>(bits()) * span;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<int>(lo + static_cast<std::int64_t>(product >> 32));
}

float Rng::unit() {
    // 24 bits fill a float's mantissa; dividing by 2^24 - 1 makes 1.0 reachable.
    constexpr std::uint32_t kMax = (1u << 24) - 1;
    return static_cast<float>(bits() >> 8) / static_cast<float>(kMax);
}

float Rng::range(float lo, float hi) {
    const float t = unit();
    // Rounding in the sum below could miss hi, so the top draw returns it exactly.
    if (t >= 1.0f) return hi;
    return lo + (hi - lo) * t;
}

}  // namespace eng
