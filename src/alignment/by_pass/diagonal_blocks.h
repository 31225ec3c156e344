// The bound of state_bound.h as the search by pass takes it: from the sums of
// the diagonals of the states' cycle over blocks of kPassBoundBlockLength
// positions. A diagonal is read by three states in a row, so its blocks are
// summed once, from the characters, and kept while those states are
// bounded; a pass whose scans are left out then costs one diagonal's blocks
// and a staircase over them, over coarse blocks first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/sequence.h"

namespace alignment {

// The bound's blocks, the eight bytes of a machine word. Its slack,
// 6 + 6 floor((L - 1) / 2), is 24 here against 258 for the lane kernels' 85
// positions, tight enough to leave out nearly every pass of an unrelated
// pair too; longer blocks cost less a state but scan more passes of
// unrelated pairs (doc/performance.md).
inline constexpr std::size_t kPassBoundBlockLength = 8;
// Blocks of four of those first: a looser bound at a quarter of the cost,
// whose slack is 96. The bound of a state that the pass leaves out is
// seldom within 72 of the score it falls short of (doc/performance.md).
inline constexpr std::size_t kPassCoarseBlockLength = 32;

class DiagonalBlocks {
 public:
  // The cycle of the states from `start`, the state counted as 1, on
  // (n = first.size() >= 3).
  DiagonalBlocks(const core::Sequence& first, const core::Sequence& start);

  // A bound on the candidates made from state q >= 1, counted round the
  // cycle (state n - 1 + q is state q), in raised weights: where it is at
  // least `at_least`, BoundState(first, start, q, kPassBoundBlockLength)
  // .bound; below it, that or the looser bound of blocks of
  // kPassCoarseBlockLength positions.
  std::int64_t Bound(std::size_t q, std::int64_t at_least);

 private:
  // One diagonal's block sums and the diagonal they belong to (0 for none).
  struct Diagonal {
    std::size_t index = 0;
    std::vector<std::uint8_t> blocks;
    std::vector<std::uint8_t> coarse_blocks;
  };

  // The bound from the staircase of three diagonals' `sums`, blocks of
  // `block_length` positions.
  std::int64_t StaircaseBound(const std::array<const Diagonal*, 3>& levels,
                              std::vector<std::uint8_t> Diagonal::*sums, std::size_t block_length) const;
  // Diagonal p, 1 <= p <= n - 1, summed unless it is kept; `needed` are the
  // diagonals the caller reads beside it, which stay kept.
  const Diagonal& Kept(std::size_t p, const std::array<std::size_t, 3>& needed);
  void SumBlocks(Diagonal& diagonal) const;

  std::size_t n_;
  const char* first_from_2_;
  std::vector<char> cycle_;  // characters 2..n of `start`, round and round
  std::array<Diagonal, 3> kept_;
};

}  // namespace alignment
