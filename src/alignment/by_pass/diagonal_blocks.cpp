#include "alignment/by_pass/diagonal_blocks.h"

#include <algorithm>
#include <cstring>

#include "alignment/model/pair_score.h"
#include "alignment/model/state_bound.h"

namespace alignment {

namespace {

std::uint8_t NotGap(char c) { return c != core::GapSymbol; }

// The sum of the eight bytes at `bytes`, each at most 31: folded in halves
// into the lowest byte, where no sum carries. Shifts and adds, which
// vectorise where a 64-bit product does not.
std::uint8_t SumOfEightBytes(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  word += word >> 32;
  word += word >> 16;
  word += word >> 8;
  return static_cast<std::uint8_t>(word);
}

}  // namespace

DiagonalBlocks::DiagonalBlocks(const core::Sequence& first, const core::Sequence& start)
    : n_(first.size()), first_from_2_(first.data() + 1), weights_(n_ - 1) {
  const std::size_t states = n_ - 1;
  // Diagonal p reads characters p - 1 .. p + n - 3 of the cycle.
  cycle_.resize(2 * states);
  cycle_not_gap_.resize(cycle_.size());
  for (std::size_t m = 0; m < cycle_.size(); ++m) {
    cycle_[m] = start[1 + m % states];
    cycle_not_gap_[m] = NotGap(cycle_[m]);
  }
  first_not_gap_.resize(states);
  for (std::size_t m = 0; m < states; ++m) first_not_gap_[m] = NotGap(first_from_2_[m]);
  for (Diagonal& diagonal : kept_)
    diagonal.blocks.resize((states + kPassBoundBlockLength - 1) / kPassBoundBlockLength);
}

std::int64_t DiagonalBlocks::Bound(std::size_t q) {
  const std::size_t states = n_ - 1;
  q = (q - 1) % states + 1;
  if (q == next_state_) return next_state_bound_;
  // States q and q + 1 read diagonals q..q + 3.
  std::array<std::size_t, 4> needed;
  for (std::size_t d = 0; d < needed.size(); ++d) needed[d] = (q - 1 + d) % states + 1;
  std::array<const std::uint8_t*, 4> diagonals;
  for (std::size_t d = 0; d < needed.size(); ++d) diagonals[d] = Blocks(needed[d], needed);
  // Two staircases side by side, whose chains of dependent steps overlap.
  Staircase this_state;
  Staircase next_state;
  const std::size_t blocks = kept_[0].blocks.size();
  for (std::size_t b = 0; b < blocks; ++b) {
    this_state.AddBlock(diagonals[0][b], diagonals[1][b], diagonals[2][b]);
    next_state.AddBlock(diagonals[1][b], diagonals[2][b], diagonals[3][b]);
  }
  next_state_ = needed[1];
  next_state_bound_ = BoundOfStaircase(next_state.Best(), n_, kPassBoundBlockLength);
  return BoundOfStaircase(this_state.Best(), n_, kPassBoundBlockLength);
}

const std::uint8_t* DiagonalBlocks::Blocks(std::size_t p, const std::array<std::size_t, 4>& needed) {
  for (const Diagonal& diagonal : kept_) {
    if (diagonal.index == p) return diagonal.blocks.data();
  }
  Diagonal& free = *std::find_if(kept_.begin(), kept_.end(), [&](const Diagonal& diagonal) {
    return std::find(needed.begin(), needed.end(), diagonal.index) == needed.end();
  });
  free.index = p;
  SumBlocks(p, free.blocks.data());
  return free.blocks.data();
}

void DiagonalBlocks::SumBlocks(std::size_t p, std::uint8_t* blocks) {
  const std::size_t positions = n_ - 1;  // 2..n
  const char* a = first_from_2_;
  const char* t = cycle_.data() + p - 1;
  const std::uint8_t* a_not_gap = first_not_gap_.data();
  const std::uint8_t* t_not_gap = cycle_not_gap_.data() + p - 1;
  std::uint8_t* weights = weights_.data();
  // RaisedPairScore, in a loop free of branches that vectorises: 3 for
  // equal characters, else 1 unless one of them is a gap.
  for (std::size_t m = 0; m < positions; ++m) {
    const auto equal = static_cast<std::uint8_t>(a[m] == t[m]);
    weights[m] = static_cast<std::uint8_t>((equal * 3) | (a_not_gap[m] & t_not_gap[m]));
  }
  const std::size_t whole = positions / kPassBoundBlockLength;
  for (std::size_t b = 0; b < whole; ++b) blocks[b] = SumOfEightBytes(weights + b * kPassBoundBlockLength);
  if (whole * kPassBoundBlockLength == positions) return;
  blocks[whole] = 0;
  for (std::size_t m = whole * kPassBoundBlockLength; m < positions; ++m) blocks[whole] += weights[m];
}

}  // namespace alignment
