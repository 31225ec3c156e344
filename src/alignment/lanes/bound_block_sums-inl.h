// The sums of G over a block for a group of vectors of states, in 8-bit
// lanes held in registers, and the plain way to make them: one position
// at a time from the pair's weights, which every alphabet takes.

// Included once for each target by search_lanes_bound-inl.h.
#if defined(ALIGNMENT_LANES_BOUND_BLOCK_SUMS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_LANES_BOUND_BLOCK_SUMS_INL_H_
#undef ALIGNMENT_LANES_BOUND_BLOCK_SUMS_INL_H_
#else
#define ALIGNMENT_LANES_BOUND_BLOCK_SUMS_INL_H_
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "alignment/lanes/search_lanes.h"
#include "alignment/lanes/search_lanes_pair-inl.h"
#include "alignment/model/state_bound.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

static_assert(3 * kBoundBlockLength <= 255, "a block's sum fits an unsigned byte");

// Vectors of states bounded together: each position's table serves them
// all, and the one vector more that their last needs costs an eighth.
constexpr std::size_t kBoundGroup = 8;

// The vectors of block sums a group keeps: its own and those after them
// that it reaches.
constexpr std::size_t kBoundVectors = kBoundGroup + kBoundReach;

// A group's sums of G over a block, in 8-bit lanes, one register each:
// held as an array indexed in a loop, GCC kept AVX2's in memory, loaded and
// stored at every position; indexed by constants, every compiler keeps them
// in registers.
struct BlockSums {
  using D = hn::ScalableTag<std::int8_t>;
  using V = hn::Vec<D>;
  using Vectors = std::make_index_sequence<kBoundVectors>;

  // Built whole: a default-constructed register would be made outside the
  // target's instruction set on some compilers.
  static BlockSums Zero() { return ZeroOf(Vectors()); }
  template <std::size_t... kVector>
  static BlockSums ZeroOf(std::index_sequence<kVector...>) {
    return {{((void)kVector, hn::Zero(D()))...}};
  }

  // Adds weigh(offset) to the sums of each vector from kFirst on, offset
  // being the lanes from the group's first state to the vector's.
  template <std::size_t kFirst = 0, class Weigh>
  HWY_INLINE void Add(const Weigh& weigh) {
    AddOf<kFirst>(weigh, std::make_index_sequence<kBoundVectors - kFirst>());
  }
  template <std::size_t kFirst, class Weigh, std::size_t... kVector>
  HWY_INLINE void AddOf(const Weigh& weigh, std::index_sequence<kVector...>) {
    const std::size_t lanes = hn::Lanes(D());
    ((sums[kFirst + kVector] = hn::Add(sums[kFirst + kVector], weigh((kFirst + kVector) * lanes))), ...);
  }

  HWY_INLINE void Store(std::uint8_t* block_sums) const { StoreOf(block_sums, Vectors()); }
  template <std::size_t... kVector>
  HWY_INLINE void StoreOf(std::uint8_t* block_sums, std::index_sequence<kVector...>) const {
    const D d;
    auto* const out = reinterpret_cast<std::int8_t*>(block_sums);
    (hn::Store(sums[kVector], d, out + kVector * hn::Lanes(d)), ...);
  }

  std::array<V, kBoundVectors> sums;
};

// Sums G over positions begin .. end - 1 for the group's states from q0 on
// and the vectors after them that it reaches, from vector kFirstVector on
// (the first one left at 0), into `block_sums`.
template <std::size_t kFirstVector, class Weights>
HWY_INLINE void SumBlock(const Weights& weights, const LanePair<std::int8_t>& pair, std::size_t q0,
                         std::size_t begin, std::size_t end, std::uint8_t* block_sums) {
  BlockSums sums = BlockSums::Zero();
  // Invariant at the head of the loop: the sums of vector g hold, in its
  // lanes, the sums of G over begin .. i - 1 of states q0 + g * lanes onwards.
  for (std::size_t i = begin; i < end; ++i) {
    const auto row = weights.At(pair, i);
    // G_q(i) reads R at i + q - 3.
    const std::size_t window = q0 - 1 + i - 2;
    sums.template Add<kFirstVector>(
        [&](std::size_t offset) { return weights.Weigh(row, weights.Prepare(pair, window + offset)); });
  }
  sums.Store(block_sums);
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_LANES_BOUND_BLOCK_SUMS_INL_H_
