// The bound of state_bound.h as the search by pass takes it: from the sums of
// the diagonals of the states' cycle over blocks of kPassBoundBlockLength
// positions. A diagonal is read by three states in a row, so its blocks are
// summed once, from the characters, and kept while those states are
// bounded; a pass whose scans are left out then costs one diagonal's blocks
// and a staircase over them.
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

class DiagonalBlocks {
 public:
  // The cycle of the states from `start`, the state counted as 1, on
  // (n = first.size() >= 3).
  DiagonalBlocks(const core::Sequence& first, const core::Sequence& start);

  // BoundState(first, start, q, kPassBoundBlockLength).bound, in raised
  // weights, for state q >= 1 counted round the cycle (state n - 1 + q is
  // state q). The bound of state q + 1 is found beside it, for the next
  // call, as the search bounds its states in order.
  std::int64_t Bound(std::size_t q);

 private:
  // One diagonal's block sums and the diagonal they belong to (0 for none).
  struct Diagonal {
    std::size_t index = 0;
    std::vector<std::uint8_t> blocks;
  };

  // The block sums of diagonal p, 1 <= p <= n - 1, summed unless one of the
  // diagonals kept holds them; `needed` are the diagonals the caller reads
  // beside it, which stay kept.
  const std::uint8_t* Blocks(std::size_t p, const std::array<std::size_t, 4>& needed);
  void SumBlocks(std::size_t p, std::uint8_t* blocks) const;

  std::size_t n_;
  const char* first_from_2_;
  std::vector<char> cycle_;  // characters 2..n of `start`, round and round
  std::array<Diagonal, 4> kept_;
  std::size_t next_state_ = 0;  // the state whose bound the last call found beside its own
  std::int64_t next_state_bound_ = 0;
};

}  // namespace alignment
