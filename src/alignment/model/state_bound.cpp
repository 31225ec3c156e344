/*
 * Bounds the candidates of one state by feeding block sums of three neighbouring diagonals to a
 * staircase, and scores the state itself separately.
 */
#include "alignment/model/state_bound.h"

#include <algorithm>

#include "alignment/model/pair_score.h"
#include "alignment/model/pass_states.h"

namespace alignment {

RaisedStateBound BoundState(const core::Sequence& first, const core::Sequence& padded, std::size_t q,
                            std::size_t block_length) {
  const std::size_t n = first.size();
  // G_(q+d)(i) is character i + d of state q, taken round the cycle of R.
  const auto diagonal = [&](std::size_t d, std::size_t i) {
    return RaisedPairScore(first[i - 1], StateCharacter(padded, q + d, i));
  };
  Staircase staircase;
  // Position 1 is left to BoundOfStaircase, which allows 3 for it. The last block may be short: n
  // = 6 in blocks of 4 gives 2..5 and 6.
  for (std::size_t begin = 2; begin <= n; begin += block_length) {
    std::int64_t sums[3] = {0, 0, 0};
    for (std::size_t i = begin; i < std::min(n + 1, begin + block_length); ++i) {
      for (std::size_t d = 0; d < 3; ++d) sums[d] += diagonal(d, i);
    }
    // Blocks must go in by rising position, as a staircase's level may only fall.
    staircase.AddBlock(sums[0], sums[1], sums[2]);
  }
  return {BoundOfStaircase(staircase.Best(), n, block_length), RaisedStateScore(first, padded, q)};
}

}  // namespace alignment
