// The game's list shuffle. Its swap rule is part of how the game plays (a run's plans and the
// order of skill cards come from it), so it is kept exactly: every position i from the first
// to the last swaps with a partner drawn from 0 to n - 2. The last position is never drawn as a
// partner, so it only moves when its own turn comes: not a uniform shuffle, on purpose.
#pragma once

#include <utility>
#include <vector>

#include "engine/core/random.h"

namespace game {

template <class T>
std::vector<T>& RandomSortList(std::vector<T>& ListT, eng::Rng& generator) {
    const int n = static_cast<int>(ListT.size());
    for (int i = 0; i < n; ++i) {
        const int j = generator.range(0, n - 1);  // empty range at n = 1: 0
        if (j != i) std::swap(ListT[static_cast<std::size_t>(i)], ListT[static_cast<std::size_t>(j)]);
    }
    return ListT;
}

}  // namespace game
