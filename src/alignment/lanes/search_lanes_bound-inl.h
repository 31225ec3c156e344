// The states' bounds of state_bound.h side by side in SIMD lanes: state q in
// a lane, as in the sweep, so that each position's window of R serves every
// lane at once (search_lanes_pair-inl.h).
//
// Position i of state q weighs G_q(i), the weight the sweep calls D0; the
// lanes of a vector sum it over a block of kBoundBlockLength positions. The
// block sums of states q + 1 and q + 2 are the same sums one and two lanes
// further on, so a group of vectors of states is summed with one vector
// more, and each block's staircase takes its three levels from the group's
// sums at offsets 0, 1 and 2. Raised weights are at most 3, so a block of
// 85 positions sums to at most 255: 8-bit lanes hold the sums unsigned, and
// the staircase runs in 32-bit lanes, once a block.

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
#include <vector>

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

static_assert(3 * kBoundBlockLength <= 255, "a block's sum fits an unsigned byte");

// Vectors of states bounded together: each position's table serves them
// all, and the one vector more that their last needs costs an eighth.
constexpr std::size_t kBoundGroup = 8;

// The running values of a group's staircases, and the sums of its states'
// own diagonals, one lane a state.
struct BoundFrame {
  static constexpr std::size_t kLanes = kBoundGroup * HWY_MAX_BYTES;
  alignas(HWY_MAX_BYTES) std::int32_t level0[kLanes];
  alignas(HWY_MAX_BYTES) std::int32_t level1[kLanes];
  alignas(HWY_MAX_BYTES) std::int32_t level2[kLanes];
  alignas(HWY_MAX_BYTES) std::int32_t diagonal[kLanes];
  // A block's sums, for the group's vectors and those after them.
  alignas(HWY_MAX_BYTES) std::uint8_t block_sums[(kBoundGroup + kBoundReach) * HWY_MAX_BYTES];
};

// Sums G over positions begin .. end - 1 for the group's states from q0 on
// and the vectors after them that it reaches, into frame.block_sums.
template <class Weights>
HWY_INLINE void SumBlock(const Weights& weights, const LanePair<std::int8_t>& pair, std::size_t q0,
                         std::size_t begin, std::size_t end, BoundFrame& frame) {
  const hn::ScalableTag<std::int8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  hn::Vec<decltype(d)> sums[kBoundGroup + kBoundReach];
  for (auto& sum : sums) sum = hn::Zero(d);
  // Invariant at the head of the loop: sums[g] holds, in its lanes, the sums
  // of G over begin .. i - 1 of states q0 + g * lanes onwards.
  for (std::size_t i = begin; i < end; ++i) {
    const auto row = weights.At(pair, i);
    // G_q(i) reads R at i + q - 3.
    const std::size_t window = q0 - 1 + i - 2;
    for (std::size_t g = 0; g < kBoundGroup + kBoundReach; ++g) {
      sums[g] = hn::Add(sums[g], weights.Weigh(row, weights.Prepare(pair, window + g * lanes)));
    }
  }
  for (std::size_t g = 0; g < kBoundGroup + kBoundReach; ++g) {
    hn::Store(sums[g], d, reinterpret_cast<std::int8_t*>(frame.block_sums) + g * lanes);
  }
}

// Two positions a lookup, where neither sequence holds a gap and the pair's
// bytes take at most four codes: the codes of two neighbouring characters of
// R make one index of 16, and the table of the characters of A at positions
// i and i + 1 holds the sums of their two weights.
struct PairedLayout {
  static constexpr std::size_t kCodes = 4;

  // Whether the pair can be laid out so.
  static bool Fits(const core::Sequence& first, const core::Sequence& padded, const CharacterCodes& codes) {
    const auto no_gap = [](const core::Sequence& line) {
      return line.find(core::GapSymbol) == core::Sequence::npos;
    };
    return codes.characters.size() <= kCodes + 1 && no_gap(first) && no_gap(padded);
  }

  // Its windows reach up to `window_lanes` lanes past a block's first state.
  PairedLayout(const core::Sequence& first, const core::Sequence& padded, const CharacterCodes& codes,
               std::size_t window_lanes)
      : n(first.size()), cycle(2 * n + window_lanes), row(n + 1), single_row(n + 1) {
    // Code 0 is the gap's, which neither holds.
    const auto code = [&](char c) { return static_cast<std::size_t>(codes(c) - 1); };
    for (std::size_t m = 0, r = 1; m < cycle.size(); ++m, r = r + 1 < n ? r + 1 : 1) {
      const std::size_t next = r + 1 < n ? r + 1 : 1;  // padded[1 + (m + 1) % (n - 1)]
      cycle[m] = static_cast<std::int8_t>(code(padded[r]) * kCodes + code(padded[next]));
    }
    // Tables 0..15 for two characters of A, 16..19 for one alone.
    tables.resize(kCodes * kCodes + kCodes);
    const auto character = [&](std::size_t c) { return codes.characters[c + 1]; };
    for (std::size_t a = 0; a < kCodes; ++a) {
      for (std::size_t index = 0; index < 16; ++index) {
        const std::size_t r1 = index / kCodes;
        const std::size_t r2 = index % kCodes;
        const bool real = a + 1 < codes.characters.size() && r1 + 1 < codes.characters.size() &&
                          r2 + 1 < codes.characters.size();
        const int alone = real ? RaisedPairScore(character(a), character(r1)) : 0;
        tables[kCodes * kCodes + a].weights[index] = static_cast<std::uint8_t>(alone);
        for (std::size_t b = 0; b < kCodes; ++b) {
          const bool both = real && b + 1 < codes.characters.size();
          tables[a * kCodes + b].weights[index] =
              static_cast<std::uint8_t>(both ? alone + RaisedPairScore(character(b), character(r2)) : 0);
        }
      }
    }
    for (std::size_t i = 1; i <= n; ++i) {
      const std::size_t a = code(first[i - 1]);
      single_row[i] = static_cast<std::uint8_t>(kCodes * kCodes + a);
      if (i < n) row[i] = static_cast<std::uint8_t>(a * kCodes + code(first[i]));
    }
  }

  std::size_t n;
  std::vector<std::int8_t> cycle;        // the index of R's characters m and m + 1
  std::vector<std::uint8_t> row;         // per i < n: the table of positions i and i + 1
  std::vector<std::uint8_t> single_row;  // per i: the table of position i alone
  std::vector<WeightTable> tables;
};

// SumBlock over the paired layout, two positions a lookup.
HWY_INLINE void SumBlockByPairs(const PairedLayout& layout, std::size_t q0, std::size_t begin,
                                std::size_t end, BoundFrame& frame) {
  const hn::ScalableTag<std::int8_t> d;
  const hn::Repartition<std::uint8_t, decltype(d)> d_bytes;
  const std::size_t lanes = hn::Lanes(d);
  hn::Vec<decltype(d)> sums[kBoundGroup + kBoundReach];
  for (auto& sum : sums) sum = hn::Zero(d);
  const auto add = [&](std::size_t i, std::uint8_t table_index) {
    const auto table = hn::LoadDup128(d_bytes, layout.tables[table_index].weights);
    const std::int8_t* window = layout.cycle.data() + q0 - 1 + i - 2;
    for (std::size_t g = 0; g < kBoundGroup + kBoundReach; ++g) {
      const auto codes = hn::BitCast(d_bytes, hn::LoadU(d, window + g * lanes));
      sums[g] = hn::Add(sums[g], hn::BitCast(d, LookupBytesOr0(table, codes)));
    }
  };
  // Invariant at the head of the loop: sums[g] holds the sums of G over
  // begin .. i - 1 of states q0 + g * lanes onwards.
  std::size_t i = begin;
  for (; i + 1 < end; i += 2) add(i, layout.row[i]);
  if (i < end) add(i, layout.single_row[i]);
  for (std::size_t g = 0; g < kBoundGroup + kBoundReach; ++g) {
    hn::Store(sums[g], d, reinterpret_cast<std::int8_t*>(frame.block_sums) + g * lanes);
  }
}

// One step of the staircases of the group's states: levels 2, 1 and 0 of
// state q take the block sums of states q + 2, q + 1 and q. Returns the
// highest staircase of the group so far.
HWY_INLINE std::int32_t ClimbBlock(BoundFrame& frame, std::size_t group_lanes) {
  const hn::ScalableTag<std::int32_t> d;
  const hn::Rebind<std::uint8_t, decltype(d)> d_sums;
  auto highest = hn::Zero(d);
  for (std::size_t l = 0; l < group_lanes; l += hn::Lanes(d)) {
    const auto sum = [&](std::size_t shift) {
      return hn::PromoteTo(d, hn::LoadU(d_sums, frame.block_sums + l + shift));
    };
    const auto level2 = hn::Load(d, frame.level2 + l);
    const auto upper = hn::Max(hn::Load(d, frame.level1 + l), level2);
    const auto own = sum(0);
    const auto next2 = hn::Add(level2, sum(2));
    const auto next1 = hn::Add(upper, sum(1));
    const auto next0 = hn::Add(hn::Max(hn::Load(d, frame.level0 + l), upper), own);
    hn::Store(next2, d, frame.level2 + l);
    hn::Store(next1, d, frame.level1 + l);
    hn::Store(next0, d, frame.level0 + l);
    hn::Store(hn::Add(hn::Load(d, frame.diagonal + l), own), d, frame.diagonal + l);
    highest = hn::Max(highest, hn::Max(next0, hn::Max(next1, next2)));
  }
  return hn::GetLane(hn::MaxOfLanes(d, highest));
}

// Bounds states q0 .. q0 + count - 1 (count at most a group) over positions
// 2 .. positions into out, at index q0 - out_first. Once a block shows that
// every state of the group is bounded below `stop_below`, even with every
// position still to come weighing 3, the group ends there: its bounds are
// those, and its scores unknown. Returns the positions it took.
// `sum_block(q0, begin, end, frame)` sums a block.
template <class SumBlockOf>
std::size_t BoundGroup(const SumBlockOf& sum_block, const core::Sequence& first, const core::Sequence& padded,
                       std::size_t q0, std::size_t count, std::size_t positions, std::int64_t stop_below,
                       const StateBounds& out, std::size_t out_first) {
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
  for (std::size_t begin = 2; begin <= positions; begin = end) {
    end = std::min(positions + 1, begin + kBoundBlockLength);
    sum_block(q0, begin, end, frame);
    const std::int32_t highest = ClimbBlock(frame, group_lanes);
    if (end <= positions && bound_after(highest, end) < stop_below) {
      finished = false;
      break;
    }
  }
  const std::int32_t first_position = RaisedPairScore(first[0], padded[0]);
  for (std::size_t l = 0; l < count; ++l) {
    const std::int64_t staircase = std::max({frame.level0[l], frame.level1[l], frame.level2[l]});
    out.bound[q0 + l - out_first] = static_cast<std::int32_t>(bound_after(staircase, end));
    out.score[q0 + l - out_first] = finished ? first_position + frame.diagonal[l] : kUnknownScore;
  }
  return count * (end - 1);
}

}  // namespace

std::size_t BoundStatesInLanes(const core::Sequence& first, const core::Sequence& padded,
                               std::size_t first_state, std::size_t count, std::size_t positions,
                               std::int64_t stop_below, const StateBounds& out, BoundReport* report) {
  const std::size_t group_lanes = kBoundGroup * LaneCount<std::int8_t>();
  const std::size_t window_lanes = group_lanes + (kBoundReach + 1) * LaneCount<std::int8_t>();
  std::size_t taken = 0;
  const auto bound_all = [&](const auto& sum_block) {
    for (std::size_t q0 = first_state; q0 < first_state + count; q0 += group_lanes) {
      const std::size_t states = std::min(group_lanes, first_state + count - q0);
      const std::size_t group_taken =
          BoundGroup(sum_block, first, padded, q0, states, positions, stop_below, out, first_state);
      taken += group_taken;
      if (report != nullptr) report->StatesBounded(states, group_taken);
    }
  };
  if constexpr (kHasTableLookups) {
    const CharacterCodes codes(first, padded);
    if (PairedLayout::Fits(first, padded, codes)) {
      const PairedLayout layout(first, padded, codes, window_lanes);
      bound_all([&](std::size_t q0, std::size_t begin, std::size_t end, BoundFrame& frame) {
        SumBlockByPairs(layout, q0, begin, end, frame);
      });
      return taken;
    }
  }
  WithWeights<std::int8_t>(
      first, padded, WeightLookup::kFastest, window_lanes, [&](const auto& weights, const auto& pair) {
        bound_all([&](std::size_t q0, std::size_t begin, std::size_t end, BoundFrame& frame) {
          SumBlock(weights, pair, q0, begin, end, frame);
        });
      });
  return taken;
}

}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_SEARCH_LANES_BOUND_INL_H_
