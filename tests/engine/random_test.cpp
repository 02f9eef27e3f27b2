/*
 * Draws from a seeded random source and checks the shape of what comes out: integers stop short of
 * the upper bound, whole degrees reach it, and equal seeds give equal sequences. The seeds are
 * fixed, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/core/random.h"

namespace {

TEST(Rng, IntegersStayInsideTheirBoundsAndReachEveryValue) {
    struct Case {
        int lo, hi;
    };
    // The last case starts at the smallest int and holds three values, -2147483648 to -2147483646,
    // so a mistake at the edge of the type shows up.
    const Case cases[] = {{0, 2}, {-3, 4}, {30, 151}, {0, 1}, {-2147483647 - 1, -2147483647 + 2}};
    eng::Rng rng(7);
    for (const auto& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 5000; ++i) {
            const int v = rng.range(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LT(v, c.hi);
            seen.insert(v);
        }
        EXPECT_EQ(static_cast<long>(seen.size()), static_cast<long>(c.hi) - c.lo) << c.lo << ".." << c.hi;
    }
}

TEST(Rng, EmptyIntegerRangeGivesTheLowerBound) {
    eng::Rng rng(1);
    EXPECT_EQ(rng.range(5, 5), 5);
    EXPECT_EQ(rng.range(5, 2), 5);
}

TEST(Rng, FloatsIncludeBothBounds) {
    eng::Rng rng(3);
    float lowest = 10, highest = -10;
    for (int i = 0; i < 200000; ++i) {
        const float v = rng.range(1.0f, 2.0f);
        ASSERT_GE(v, 1.0f);
        ASSERT_LE(v, 2.0f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(lowest, 1.0001f);
    EXPECT_GT(highest, 1.9999f);
    EXPECT_EQ(rng.range(4.0f, 4.0f), 4.0f);
}

TEST(Rng, WholeDegreesIncludeBothEnds) {
    eng::Rng rng(11);
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) seen.insert(rng.wholeDegrees(0, 359));
    EXPECT_EQ(seen.size(), 360u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 359);
}

TEST(Rng, SameSeedSameSequenceAndRoughlyUniform) {
    eng::Rng a(42), b(42);
    std::map<int, int> counts;
    for (int i = 0; i < 60000; ++i) {
        const int v = a.range(0, 6);
        ASSERT_EQ(v, b.range(0, 6));
        ++counts[v];
    }
    // 60000 draws over six values give 10000 apiece with a standard deviation near 91, so 500
    // leaves more than five deviations of room.
    for (const auto& [value, count] : counts) EXPECT_NEAR(count, 10000, 500) << value;
}

}  // namespace
