// The states' bounds of state_bound.h side by side in SIMD lanes: state q in
// a lane, as in the sweep, so that each position's window of R serves every
// lane at once (search_lanes_pair-inl.h).
//
// Position i of state q weighs G_q(i), the weight the sweep calls D0; the
// lanes of a vector sum it over a block of kBoundBlockLength positions. The
// block sums of states q + 1 and q + 2 are the same sums one and two lanes
// further on, so a group of vectors of states is summed with one vector
// more, which is the next group's first (SharedSums), and each block's
// staircase takes its three levels from the group's sums at offsets 0, 1
// and 2. Raised weights are at most 3, so a block of 85 positions sums to
// at most 255: 8-bit lanes hold the sums unsigned, and the staircase runs
// in 32-bit lanes, a step a block, four blocks' steps in one pass. Where R
// takes four codes but for a few characters, a lookup serves two positions,
// or three with VBMI (GroupedLayout, bound_grouped_layout-inl.h); beyond 16
// codes, a block's matches are counted (MatchCountLayout,
// bound_match_counts-inl.h); the sums themselves and the plain way to make
// them from the pair's weights are in bound_block_sums-inl.h.

// Included once for each target by search_lanes_kernel.cpp.
#if defined(ALIGNMENT_SEARCH_LANES_BOUND_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_SEARCH_LANES_BOUND_INL_H_
#undef ALIGNMENT_SEARCH_LANES_BOUND_INL_H_
#else
#define ALIGNMENT_SEARCH_LANES_BOUND_INL_H_
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "alignment/lanes/bound_block_sums-inl.h"
#include "alignment/lanes/bound_grouped_layout-inl.h"
#include "alignment/lanes/bound_match_counts-inl.h"
#include "alignment/lanes/character_codes.h"
#include "alignment/lanes/search_lanes.h"
#include "alignment/lanes/search_lanes_pair-inl.h"
#include "alignment/model/pair_score.h"
#include "alignment/model/state_bound.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

// Blocks whose sums a group's staircases climb in one pass over them: the
// running values stay in registers from one block to the next, and their
// loads and stores, half of a block's step, come once for four blocks.
constexpr std::size_t kBlocksClimbedTogether = 4;

// The running values of a group's staircases, and the sums of its states'
// own diagonals, one lane a state.
struct BoundFrame {
  static constexpr std::size_t kLanes = kBoundGroup * HWY_MAX_BYTES;
  alignas(HWY_MAX_BYTES) std::int32_t level0[kLanes];
  alignas(HWY_MAX_BYTES) std::int32_t level1[kLanes];
  alignas(HWY_MAX_BYTES) std::int32_t level2[kLanes];
  alignas(HWY_MAX_BYTES) std::int32_t diagonal[kLanes];
  // The sums of the blocks climbed together, for the group's vectors and
  // those after them, a block a row.
  alignas(HWY_MAX_BYTES) std::uint8_t
      block_sums[kBlocksClimbedTogether][(kBoundGroup + kBoundReach) * HWY_MAX_BYTES];
};

// kBlocks steps of the staircases of the group's states, over the sums of
// the blocks in rows first_row .. first_row + kBlocks - 1: levels 2, 1 and 0
// of state q take the block sums of states q + 2, q + 1 and q. Returns the
// highest staircase of the group so far.
template <std::size_t kBlocks>
HWY_INLINE std::int32_t ClimbBlocks(BoundFrame& frame, std::size_t first_row, std::size_t group_lanes) {
  const hn::ScalableTag<std::int32_t> d;
  const hn::Rebind<std::uint8_t, decltype(d)> d_sums;
  auto highest = hn::Zero(d);
  for (std::size_t l = 0; l < group_lanes; l += hn::Lanes(d)) {
    auto level0 = hn::Load(d, frame.level0 + l);
    auto level1 = hn::Load(d, frame.level1 + l);
    auto level2 = hn::Load(d, frame.level2 + l);
    auto diagonal = hn::Load(d, frame.diagonal + l);
    for (std::size_t b = first_row; b < first_row + kBlocks; ++b) {
      const auto sum = [&](std::size_t shift) {
        return hn::PromoteTo(d, hn::LoadU(d_sums, frame.block_sums[b] + l + shift));
      };
      const auto upper = hn::Max(level1, level2);
      const auto own = sum(0);
      level2 = hn::Add(level2, sum(2));
      level1 = hn::Add(upper, sum(1));
      level0 = hn::Add(hn::Max(level0, upper), own);
      diagonal = hn::Add(diagonal, own);
    }
    hn::Store(level2, d, frame.level2 + l);
    hn::Store(level1, d, frame.level1 + l);
    hn::Store(level0, d, frame.level0 + l);
    hn::Store(diagonal, d, frame.diagonal + l);
    highest = hn::Max(highest, hn::Max(level0, hn::Max(level1, level2)));
  }
  return hn::GetLane(hn::MaxOfLanes(d, highest));
}

// The sums of the vector after a group's, block by block: those of the
// next group's first vector, summed once for both where the pair's way of
// summing a block can leave a vector out (a ninth of the lookups).
struct SharedSums {
  explicit SharedSums(std::size_t positions)
      : sums((positions / kBoundBlockLength + 1) * LaneCount<std::int8_t>()) {}
  std::vector<std::uint8_t> sums;  // block b's from b * lanes on
  std::size_t known_blocks = 0;    // the blocks the group before summed
};

// Sums the block of positions begin .. end - 1, the group's block number
// `block`, for the group from q0 on into `block_sums`, its first vector's
// sums taken from the group before where known, and keeps those of the
// vector after the group's for the next. `sum_block(q0, begin, end,
// block_sums[, first_vector])` sums a block, from vector first_vector on
// where it takes one.
template <class SumBlockOf>
HWY_INLINE void SumGroupBlock(const SumBlockOf& sum_block, std::size_t q0, std::size_t begin, std::size_t end,
                              std::size_t block, std::uint8_t* block_sums, SharedSums& shared) {
  using First = std::integral_constant<std::size_t, 0>;
  using Second = std::integral_constant<std::size_t, 1>;
  if constexpr (std::is_invocable_v<const SumBlockOf&, std::size_t, std::size_t, std::size_t, std::uint8_t*,
                                    First>) {
    const std::size_t lanes = LaneCount<std::int8_t>();
    std::uint8_t* const kept = shared.sums.data() + block * lanes;
    if (block < shared.known_blocks) {
      sum_block(q0, begin, end, block_sums, Second());
      std::copy_n(kept, lanes, block_sums);
    } else {
      sum_block(q0, begin, end, block_sums, First());
    }
    std::copy_n(block_sums + kBoundGroup * lanes, lanes, kept);
  } else {
    sum_block(q0, begin, end, block_sums);
  }
}

// Bounds states q0 .. q0 + count - 1 (count at most a group) over positions
// 2 .. positions into out, at index q0 - out_first. Once a block shows that
// every state of the group is bounded below `stop_below`, even with every
// position still to come weighing 3, the group ends there: its bounds are
// those, and its scores unknown. Returns the positions it took. `shared`
// holds the sums of the group before, from q0 - a group on, and takes this
// group's for the next (SumGroupBlock).
template <class SumBlockOf>
std::size_t BoundGroup(const SumBlockOf& sum_block, const core::Sequence& first, const core::Sequence& padded,
                       std::size_t q0, std::size_t count, std::size_t positions, std::int64_t stop_below,
                       const StateBounds& out, std::size_t out_first, SharedSums& shared) {
  const std::size_t group_lanes = kBoundGroup * LaneCount<std::int8_t>();
  BoundFrame frame;
  std::fill(frame.level0, frame.level0 + group_lanes, 0);
  std::fill(frame.level1, frame.level1 + group_lanes, 0);
  std::fill(frame.level2, frame.level2 + group_lanes, 0);
  std::fill(frame.diagonal, frame.diagonal + group_lanes, 0);
  const auto n = static_cast<std::int64_t>(first.size());
  // A bound at most 3 a position over the staircase so far.
  const auto bound_after = [&](std::int64_t staircase, std::size_t end) {
    return BoundOfStaircase(staircase + 3 * (n + 1 - static_cast<std::int64_t>(end)), first.size(),
                            kBoundBlockLength);
  };
  bool finished = true;
  std::size_t end = 2;
  std::size_t summed = 0;  // blocks
  for (std::size_t begin = 2; begin <= positions;) {
    std::size_t blocks = 0;
    for (; blocks < kBlocksClimbedTogether && begin <= positions; ++blocks, ++summed, begin = end) {
      end = std::min(positions + 1, begin + kBoundBlockLength);
      SumGroupBlock(sum_block, q0, begin, end, summed, frame.block_sums[blocks], shared);
    }
    std::int32_t highest = 0;
    if (blocks == kBlocksClimbedTogether) {
      highest = ClimbBlocks<kBlocksClimbedTogether>(frame, 0, group_lanes);
    } else {
      for (std::size_t row = 0; row < blocks; ++row) highest = ClimbBlocks<1>(frame, row, group_lanes);
    }
    if (end <= positions && bound_after(highest, end) < stop_below) {
      finished = false;
      break;
    }
  }
  shared.known_blocks = summed;
  const std::int32_t first_position = RaisedPairScore(first[0], padded[0]);
  for (std::size_t l = 0; l < count; ++l) {
    const std::int64_t staircase = std::max({frame.level0[l], frame.level1[l], frame.level2[l]});
    out.bound[q0 + l - out_first] = static_cast<std::int32_t>(bound_after(staircase, end));
    out.score[q0 + l - out_first] = finished ? first_position + frame.diagonal[l] : kUnknownScore;
  }
  return count * (end - 1);
}

// Calls bound_all(sum_block) with the fastest way of summing a block that
// the pair allows: several positions a lookup, the blocks that reach an
// exception by one table; beyond MatchCountLayout::kTakenBeyondCodes codes,
// or without table lookups, by counting matches; else one table.
template <class BoundAll>
void WithBlockSums(const core::Sequence& first, const core::Sequence& padded, std::size_t window_lanes,
                   const BoundAll& bound_all) {
  const CharacterCodes codes(first, padded);
  if constexpr (kHasTableLookups) {
    if (const auto layout = BoundLayout::For(first, padded, codes, window_lanes)) {
      // first_vector: std::integral_constant of the first vector to sum.
      if (!layout->HasExceptions()) {
        return bound_all(
            [&](std::size_t q0, std::size_t begin, std::size_t end, std::uint8_t* block_sums,
                auto first_vector) { layout->template SumBlock<first_vector>(q0, begin, end, block_sums); });
      }
      return bound_all([&](std::size_t q0, std::size_t begin, std::size_t end, std::uint8_t* block_sums,
                           auto first_vector) {
        if (layout->ReachesException(q0, begin, end)) {
          layout->template SumBlockByCodes<first_vector>(q0, begin, end, block_sums);
        } else {
          layout->template SumBlock<first_vector>(q0, begin, end, block_sums);
        }
      });
    }
  }
  if (!kHasTableLookups || codes.characters.size() > MatchCountLayout::kTakenBeyondCodes) {
    const MatchCountLayout layout(first, padded, codes, window_lanes);
    return bound_all([&](std::size_t q0, std::size_t begin, std::size_t end, std::uint8_t* block_sums,
                         auto first_vector) { layout.SumBlock<first_vector>(q0, begin, end, block_sums); });
  }
  WithWeights<std::int8_t>(
      first, padded, WeightLookup::kFastest, window_lanes, [&](const auto& weights, const auto& pair) {
        bound_all(
            [&](std::size_t q0, std::size_t begin, std::size_t end, std::uint8_t* block_sums,
                auto first_vector) { SumBlock<first_vector>(weights, pair, q0, begin, end, block_sums); });
      });
}

}  // namespace

std::size_t BoundStatesInLanes(const core::Sequence& first, const core::Sequence& padded,
                               std::size_t first_state, std::size_t count, std::size_t positions,
                               std::int64_t stop_below, const StateBounds& out, BoundReport* report) {
  const std::size_t group_lanes = kBoundGroup * LaneCount<std::int8_t>();
  const std::size_t window_lanes = group_lanes + (kBoundReach + 1) * LaneCount<std::int8_t>();
  std::size_t taken = 0;
  WithBlockSums(first, padded, window_lanes, [&](const auto& sum_block) {
    SharedSums shared(positions);
    for (std::size_t q0 = first_state; q0 < first_state + count; q0 += group_lanes) {
      const std::size_t states = std::min(group_lanes, first_state + count - q0);
      const std::size_t group_taken =
          BoundGroup(sum_block, first, padded, q0, states, positions, stop_below, out, first_state, shared);
      taken += group_taken;
      if (report != nullptr) report->StatesBounded(states, group_taken);
    }
  });
  return taken;
}

}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_SEARCH_LANES_BOUND_INL_H_
