#include "alignment/by_pass/diagonal_blocks.h"

#include <algorithm>
#include <cstring>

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

constexpr std::size_t kBlocksACoarseBlock = kPassCoarseBlockLength / kPassBoundBlockLength;

#if defined(__SSE2__)
// The raised weights of 16 characters of `a` against `t`: 3 for equal
// characters, else 1 unless one of them is a gap.
__m128i RaisedWeights16(const char* a, const char* t) {
  const __m128i a16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i t16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  const __m128i gap = _mm_set1_epi8(core::GapSymbol);
  const __m128i equal = _mm_cmpeq_epi8(a16, t16);
  const __m128i either_gap = _mm_or_si128(_mm_cmpeq_epi8(a16, gap), _mm_cmpeq_epi8(t16, gap));
  return _mm_or_si128(_mm_and_si128(equal, _mm_set1_epi8(3)), _mm_andnot_si128(either_gap, _mm_set1_epi8(1)));
}

// Sums the first `coarse_count` coarse blocks of `a` against `t`, and their
// blocks, 32 characters compared in two steps and the weights of each eight
// summed in one; returns how many coarse blocks it summed.
std::size_t SumCoarseBlocksAtOnce(const char* a, const char* t, std::size_t coarse_count,
                                  std::uint8_t* blocks, std::uint8_t* coarse_blocks) {
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t c = 0; c < coarse_count; ++c) {
    const std::size_t m = c * kPassCoarseBlockLength;
    // Blocks 0 and 1 of the coarse block in the 64-bit halves of `low`, 2
    // and 3 in those of `high`.
    const __m128i low = _mm_sad_epu8(RaisedWeights16(a + m, t + m), zero);
    const __m128i high = _mm_sad_epu8(RaisedWeights16(a + m + 16, t + m + 16), zero);
    const __m128i as_words = _mm_packs_epi32(low, high);  // the four sums in 32-bit lanes
    const __m128i as_bytes = _mm_packus_epi16(_mm_packs_epi32(as_words, as_words), zero);
    const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(as_bytes));
    std::memcpy(blocks + c * kBlocksACoarseBlock, &four, sizeof four);
    const __m128i pairs = _mm_add_epi32(low, high);
    coarse_blocks[c] =
        static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_srli_si128(pairs, 8))));
  }
  return coarse_count;
}
#else
std::size_t SumCoarseBlocksAtOnce(const char*, const char*, std::size_t, std::uint8_t*, std::uint8_t*) {
  return 0;
}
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
    diagonal.coarse_blocks.resize((states + kPassCoarseBlockLength - 1) / kPassCoarseBlockLength);
  }
}

std::int64_t DiagonalBlocks::Bound(std::size_t q, std::int64_t at_least) {
  const std::size_t states = n_ - 1;
  std::array<std::size_t, 3> needed;
  for (std::size_t d = 0; d < needed.size(); ++d) needed[d] = (q - 1 + d) % states + 1;
  std::array<const Diagonal*, 3> levels;
  for (std::size_t d = 0; d < needed.size(); ++d) levels[d] = &Kept(needed[d], needed);
  const std::int64_t coarse = StaircaseBound(levels, &Diagonal::coarse_blocks, kPassCoarseBlockLength);
  if (coarse < at_least) return coarse;
  return StaircaseBound(levels, &Diagonal::blocks, kPassBoundBlockLength);
}

std::int64_t DiagonalBlocks::StaircaseBound(const std::array<const Diagonal*, 3>& levels,
                                            std::vector<std::uint8_t> Diagonal::*sums,
                                            std::size_t block_length) const {
  const std::uint8_t* level0 = (levels[0]->*sums).data();
  const std::uint8_t* level1 = (levels[1]->*sums).data();
  const std::uint8_t* level2 = (levels[2]->*sums).data();
  Staircase staircase;
  const std::size_t blocks = (levels[0]->*sums).size();
  for (std::size_t b = 0; b < blocks; ++b) staircase.AddBlock(level0[b], level1[b], level2[b]);
  return BoundOfStaircase(staircase.Best(), n_, block_length);
}

const DiagonalBlocks::Diagonal& DiagonalBlocks::Kept(std::size_t p,
                                                     const std::array<std::size_t, 3>& needed) {
  for (const Diagonal& diagonal : kept_) {
    if (diagonal.index == p) return diagonal;
  }
  Diagonal& free = *std::find_if(kept_.begin(), kept_.end(), [&](const Diagonal& diagonal) {
    return std::find(needed.begin(), needed.end(), diagonal.index) == needed.end();
  });
  free.index = p;
  SumBlocks(free);
  return free;
}

void DiagonalBlocks::SumBlocks(Diagonal& diagonal) const {
  const std::size_t positions = n_ - 1;  // 2..n
  const char* a = first_from_2_;
  const char* t = cycle_.data() + diagonal.index - 1;
  std::uint8_t* blocks = diagonal.blocks.data();
  std::uint8_t* coarse_blocks = diagonal.coarse_blocks.data();
  const std::size_t whole = positions / kPassBoundBlockLength;
  const std::size_t coarse_done =
      SumCoarseBlocksAtOnce(a, t, positions / kPassCoarseBlockLength, blocks, coarse_blocks);
  for (std::size_t b = coarse_done * kBlocksACoarseBlock; b < whole; ++b) {
    blocks[b] = SumOfWeights(a, t, b * kPassBoundBlockLength, (b + 1) * kPassBoundBlockLength);
  }
  const std::size_t fine = diagonal.blocks.size();
  if (whole < fine) blocks[whole] = SumOfWeights(a, t, whole * kPassBoundBlockLength, positions);
  for (std::size_t c = coarse_done; c < diagonal.coarse_blocks.size(); ++c) {
    const std::size_t end = std::min(fine, (c + 1) * kBlocksACoarseBlock);
    coarse_blocks[c] = 0;
    for (std::size_t b = c * kBlocksACoarseBlock; b < end; ++b) coarse_blocks[c] += blocks[b];
  }
}

}  // namespace alignment
