// A bound on the candidates made from one state, which lets the search leave
// out the states that cannot hold the result.
//
// Take the state T that pass q starts from, A being FirstSequence, w the
// weights raised by 2 (0, 1, 3; RaisedPairScore) and R the characters
// 2..n of the padded second sequence, repeated, so that T(m) = R[m - 2 + q - 1]
// for m >= 2. The diagonal of state q is
//   G_q(i) = w(A(i), R[i + q - 3]),   positions 2 <= i <= n,
// and for every shift d with i + d <= n, w(A(i), T(i + d)) = G_(q+d)(i): the
// diagonal at shift d of state q is the unshifted diagonal of state q + d
// (states counted modulo n - 1, state n being state 1). Past the end, where
// i + d > n, G_(q+d)(i) = w(A(i), T(i + d - (n - 1))): T(2) at i + d = n + 1,
// T(3) at n + 2.
//
// The candidates made from state q are the rows j < n of pass q, and row n of
// pass q - 1 (of pass n - 1 for q = 1), which starts from T too (closed_form.h
// calls it U). By the closed form, position by position each of them holds
//   levels 2, then 1, then 0:  G_(q+2)(i), then G_(q+1)(i), then G_q(i),
// each level over a run of positions, runs possibly empty, apart from
// position 1 and at most two further positions, the specials (T(1) or T(2)
// put in, or a character that the last exchange brought round):
//   k < j < n:       specials k + 1, j + 1      j <= k < n:  j (if j > 1), k + 1
//   k = n, j = 1:    special n                  k = n, j > 1: j, and n
//   row n, k < n:    special k + 1 (levels 1, then 0)
//   row n, k = n:    none past position 1 (level 1 throughout)
// A special at position n ends its block, and there costs at most 3 over any
// level; elsewhere a special is where one level gives way to a lower one.
//
// Cut positions 2..n into blocks of at most L positions, and let S_b(p) be
// the sum of G_p over block b. The staircase value
//   DP(q) = max over levels c_1 >= c_2 >= ... of the blocks' sum of S_b(q + c_b)
// is found block by block with three running values. A candidate's weights
// in a block that holds no special are S_b of its level there, and its
// levels never rise, so it is one of those staircases but for the blocks that
// hold a special. In such a block its weights are pieces of levels, of
// lengths l_1, l_2, ... with l_1 + l_2 + ... = L_b - s for s specials, and
// the specials: at most 3 each, and each piece at most 3 a position. Giving
// the block the level of its longest piece keeps the staircase's levels in
// order and counts at least that piece (every weight is >= 0), so the block
// adds at most 3s + 3 (L_b - s - max l) over the staircase: with one special,
// 3 + 3 floor((L - 1) / 2); with two, less than twice that. So, with 3 for
// position 1, every candidate made from state q scores at most
//   bound(q) = 3 + DP(q) + 6 + 6 floor((L - 1) / 2),
// and at most 3n, in raised weights. For L = 1 and L = 2 the constant is
// reached (the tests hold such pairs); a smaller one would not bound.
//
// The bound serves a state's two passes alike: a state whose bound is below
// the best score found cannot change the result, and one whose bound equals it
// can only if one of its passes comes before the best's pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/sequence.h"

namespace alignment {

// What a block of L positions may add over the staircase: 6 + 6 floor((L - 1) / 2).
constexpr std::int64_t BoundSlack(std::size_t block_length) {
  return 6 + 6 * static_cast<std::int64_t>((block_length - 1) / 2);
}

// The staircase DP(q), block by block: the best staircases so far that end
// at level 2, 1 and 0.
class Staircase {
 public:
  // The next block, given its sums of G_q, G_(q+1) and G_(q+2).
  void AddBlock(std::int64_t level0_sum, std::int64_t level1_sum, std::int64_t level2_sum) {
    const std::int64_t upper = std::max(level1_, level2_);
    level2_ += level2_sum;
    level0_ = std::max(level0_, upper) + level0_sum;
    level1_ = upper + level1_sum;
  }

  // DP(q) over the blocks added so far.
  std::int64_t Best() const { return std::max({level0_, level1_, level2_}); }

 private:
  std::int64_t level2_ = 0;
  std::int64_t level1_ = 0;
  std::int64_t level0_ = 0;
};

// bound(q) for a pair of length n, given DP(q) over blocks of `block_length`
// positions.
constexpr std::int64_t BoundOfStaircase(std::int64_t staircase, std::size_t n, std::size_t block_length) {
  return std::min(3 * static_cast<std::int64_t>(n), 3 + staircase + BoundSlack(block_length));
}

// The bound and score of one state, in weights raised by 2.
struct RaisedStateBound {
  std::int64_t bound;  // no candidate made from the state scores higher
  std::int64_t score;  // the state's own score
};

// The bound of state q (1 <= q <= n - 1, n >= 3) over blocks of
// `block_length` positions, one position at a time: the reference for the
// lane kernels' bound and for the search by pass's (diagonal_blocks.h).
RaisedStateBound BoundState(const core::Sequence& first, const core::Sequence& padded, std::size_t q,
                            std::size_t block_length);

}  // namespace alignment
