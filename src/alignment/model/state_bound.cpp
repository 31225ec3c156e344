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
  for (std::size_t begin = 2; begin <= n; begin += block_length) {
    std::int64_t sums[3] = {0, 0, 0};
    for (std::size_t i = begin; i < std::min(n + 1, begin + block_length); ++i) {
      for (std::size_t d = 0; d < 3; ++d) sums[d] += diagonal(d, i);
    }
    staircase.AddBlock(sums[0], sums[1], sums[2]);
  }
  return {BoundOfStaircase(staircase.Best(), n, block_length), RaisedStateScore(first, padded, q)};
}

template <typename Total>
std::int64_t BoundFromDiagonalSums(const core::Sequence& first, const core::Sequence& state,
                                   const std::array<const Total*, 3>& sums, std::size_t block_length) {
  const std::size_t n = first.size();
  Staircase staircase;
  // The blocks that end before position n - 1, where every shift stands
  // within its prefix sums: each block's sums are differences of them, the
  // sums at its start being those at the end of the block before.
  std::size_t begin = 2;
  std::int64_t starts[3] = {sums[0][1], sums[1][1], sums[2][1]};
  const auto raise = 2 * static_cast<std::int64_t>(block_length);
  for (; begin + block_length <= n - 1; begin += block_length) {
    const std::size_t end = begin + block_length - 1;
    std::int64_t block[3];
    for (std::size_t d = 0; d < 3; ++d) {
      const std::int64_t at_end = sums[d][end];
      block[d] = at_end - starts[d] + raise;
      starts[d] = at_end;
    }
    staircase.AddBlock(block[0], block[1], block[2]);
  }
  // The rest, up to two blocks: shift d stands within its sums up to n - d,
  // and takes the characters brought round the cycle past it.
  for (; begin <= n; begin += block_length) {
    const std::size_t end = std::min(n, begin + block_length - 1);
    std::int64_t block[3];
    for (std::size_t d = 0; d < 3; ++d) {
      block[d] = 2 * static_cast<std::int64_t>(end + 1 - begin);
      std::size_t i = begin;
      if (n - d >= begin) {
        const std::size_t summed_end = std::min(end, n - d);
        block[d] += std::int64_t{sums[d][summed_end]} - sums[d][begin - 1];
        i = summed_end + 1;
      }
      for (; i <= end; ++i) block[d] += PairScore(first[i - 1], state[i + d - n]);
    }
    staircase.AddBlock(block[0], block[1], block[2]);
  }
  return BoundOfStaircase(staircase.Best(), n, block_length);
}

template std::int64_t BoundFromDiagonalSums(const core::Sequence&, const core::Sequence&,
                                            const std::array<const std::int32_t*, 3>&, std::size_t);
template std::int64_t BoundFromDiagonalSums(const core::Sequence&, const core::Sequence&,
                                            const std::array<const std::int64_t*, 3>&, std::size_t);

}  // namespace alignment
