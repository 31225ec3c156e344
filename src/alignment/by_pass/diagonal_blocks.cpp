#include "alignment/by_pass/diagonal_blocks.h"

#include <algorithm>

#include "alignment/model/pair_score.h"
#include "alignment/model/state_bound.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace alignment {

namespace {

// The raised weights of `a` against `t` over positions begin..end - 1.
std::uint8_t SumOfWeights(const char* a, const char* t, std::size_t begin, std::size_t end) {
  std::uint8_t sum = 0;
  for (std::size_t m = begin; m < end; ++m) sum += static_cast<std::uint8_t>(RaisedPairScore(a[m], t[m]));
  return sum;
}

#if defined(__SSE2__)
// Sums the first `whole` blocks of `a` against `t` two at a time, sixteen
// characters compared at once and the weights of each eight summed in one
// step; returns how many it summed.
std::size_t SumBlockPairs(const char* a, const char* t, std::size_t whole, std::uint8_t* blocks) {
  const __m128i gap = _mm_set1_epi8(core::GapSymbol);
  const __m128i three = _mm_set1_epi8(3);
  const __m128i one = _mm_set1_epi8(1);
  std::size_t b = 0;
  for (; b + 2 <= whole; b += 2) {
    const __m128i a16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + b * kPassBoundBlockLength));
    const __m128i t16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + b * kPassBoundBlockLength));
    const __m128i equal = _mm_cmpeq_epi8(a16, t16);
    const __m128i either_gap = _mm_or_si128(_mm_cmpeq_epi8(a16, gap), _mm_cmpeq_epi8(t16, gap));
    // 3 for equal characters, else 1 unless one of them is a gap.
    const __m128i weights = _mm_or_si128(_mm_and_si128(equal, three), _mm_andnot_si128(either_gap, one));
    const __m128i sums = _mm_sad_epu8(weights, _mm_setzero_si128());
    blocks[b] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(sums));
    blocks[b + 1] = static_cast<std::uint8_t>(_mm_extract_epi16(sums, 4));
  }
  return b;
}
#else
std::size_t SumBlockPairs(const char*, const char*, std::size_t, std::uint8_t*) { return 0; }
#endif

}  // namespace

DiagonalBlocks::DiagonalBlocks(const core::Sequence& first, const core::Sequence& start)
    : n_(first.size()), first_from_2_(first.data() + 1) {
  const std::size_t states = n_ - 1;
  // Diagonal p reads characters p - 1 .. p + n - 3 of the cycle.
  cycle_.resize(2 * states);
  for (std::size_t m = 0; m < cycle_.size(); ++m) cycle_[m] = start[1 + m % states];
  for (Diagonal& diagonal : kept_) {
    diagonal.blocks.resize((states + kPassBoundBlockLength - 1) / kPassBoundBlockLength);
  }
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

void DiagonalBlocks::SumBlocks(std::size_t p, std::uint8_t* blocks) const {
  const std::size_t positions = n_ - 1;  // 2..n
  const char* a = first_from_2_;
  const char* t = cycle_.data() + p - 1;
  const std::size_t whole = positions / kPassBoundBlockLength;
  for (std::size_t b = SumBlockPairs(a, t, whole, blocks); b < whole; ++b) {
    blocks[b] = SumOfWeights(a, t, b * kPassBoundBlockLength, (b + 1) * kPassBoundBlockLength);
  }
  if (whole * kPassBoundBlockLength < positions) {
    blocks[whole] = SumOfWeights(a, t, whole * kPassBoundBlockLength, positions);
  }
}

}  // namespace alignment
