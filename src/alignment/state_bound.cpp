/*
 * Pairs an upper bound for state q with that state's own raised score, the bound coming from block
 * sums along three neighbouring diagonals, joined into the best staircase.
 */
#include "alignment/state_bound.h"

#include <algorithm>

#include "alignment/pair_score.h"
#include "alignment/pass_states.h"

namespace alignment {

RaisedStateBound BoundState(const core::Sequence& first, const core::Sequence& padded, std::size_t q,
                            std::size_t block_length) {
  const std::size_t n = first.size();
  // G_(q+d)(i) is character i + d of state q, taken round the cycle of R.
  const auto diagonal = [&](std::size_t d, std::size_t i) {
    return RaisedPairScore(first[i - 1], StateCharacter(padded, q + d, i));
  };
  // The best staircases that end at level 2, 1 and 0.
  std::int64_t level2 = 0;
  std::int64_t level1 = 0;
  std::int64_t level0 = 0;
  for (std::size_t begin = 2; begin <= n; begin += block_length) {
    std::int64_t sums[3] = {0, 0, 0};
    for (std::size_t i = begin; i < std::min(n + 1, begin + block_length); ++i) {
      for (std::size_t d = 0; d < 3; ++d) sums[d] += diagonal(d, i);
    }
    // Taken before level2 grows, so that no staircase counts a block on two levels. Levels may
    // fall but never rise: block sums {0, 1, 2} then {5, 0, 1} give level0 = 2 + 5 = 7.
    const std::int64_t upper = std::max(level1, level2);
    level2 += sums[2];
    level0 = std::max(level0, upper) + sums[0];
    level1 = upper + sums[1];
  }
  const std::int64_t staircase = std::max({level0, level1, level2});
  const auto n64 = static_cast<std::int64_t>(n);
  return {std::min(3 * n64, 3 + staircase + BoundSlack(block_length)), RaisedStateScore(first, padded, q)};
}

}  // namespace alignment
