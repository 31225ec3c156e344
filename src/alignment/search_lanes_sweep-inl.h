// The sweep of pass states side by side in SIMD lanes (search_lanes.h).
//
// The sweep carries E and F of closed_form.h: before position i, E and F
// hold E(i-1) and F(i-1). Position i reads R at i - 2, i - 1 and i for D0,
// D1 and D2: each window loaded serves three positions.
//
// Frames. A sweep in narrow lanes holds every quantity relative to the
// values of E and F where its stretch of positions (a chunk) began: with
// E0, F0 those values, e = E - E0, f = F - F0, and the running maxima of Y
// relative to E0, of X relative to F0, and of the pairs relative to
// E0 + F0, taken over the chunk only. At the chunk's end they are merged
// into the wider state:
//   pair := max(pair, pair' + E0 + F0, y1' + E0 + x1, y2' + E0 + x2)
//   x := max(x, x' + F0),  y := max(y, y' + E0),  E := E0 + e,  F := F0 + f,
// the primed values being the chunk's own: a Y of the chunk pairs either
// with an X of the chunk before it, or with the highest X before the chunk.
// The wider state may itself be a frame, merged the same way into 32-bit
// lanes. So the width needed depends on the chunk's length alone, never on
// the input.
//
// A chunk's maxima start from -3 and its pair from -6 rather than from
// nothing. That changes no result: just before a chunk at position i0 >= 3,
// X1(i0-2) - F(i0-1) = a2(i0-1) - D2(i0-1) >= -3, and likewise X2(i0-1)
// and Y1(i0-2), Y2(i0-1) against E(i0-1), so each starting value, taken
// back out of the frame, is at most a value of the wider state, and a pair
// made with it is at most a pair made with that value. Every maximum of Y
// also takes the chunk's first Y, which is at least -3.
//
// Bounds. After t positions of a chunk, |e|, |f| <= 3t; at position t + 1,
// Y' and X' lie within 3t + 3 of zero, and a pair joins Y' at position
// t + 1 with an X' at a position before it: within 6t + 3 of zero. So a
// chunk of L positions keeps every quantity within 6L - 3, and the merge's
// sums within the wider frame's range:
//   8-bit lanes:  6L - 3 <= 127 gives L = 21 (quantities within 123);
//   16-bit lanes: 6L - 3 <= 32767 gives L = 5461; 16-bit frames here span
//                 256 chunks of 21, 5376 positions.
// The 32-bit state holds true values: every pair sum is a candidate score
// minus S0(n), within 3n; the merge's sums stay within 6n + 6.

// Included once for each target by search_lanes_kernel.cpp.
#if defined(ALIGNMENT_SEARCH_LANES_SWEEP_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_SEARCH_LANES_SWEEP_INL_H_
#undef ALIGNMENT_SEARCH_LANES_SWEEP_INL_H_
#else
#define ALIGNMENT_SEARCH_LANES_SWEEP_INL_H_
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "alignment/pass_states.h"
#include "alignment/search_lanes.h"
#include "alignment/search_lanes_pair-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

// Positions a chunk in lanes of this type spans at most.
template <typename Lane>
constexpr std::size_t kChunkLength = sizeof(Lane) == 1   ? 21
                                     : sizeof(Lane) == 2 ? 5461
                                                         : SIZE_MAX;
// Chunks of 8-bit lanes merged into one 16-bit frame.
constexpr std::size_t kChunksPerNarrowFrame = 256;

// The values a chunk starts from: none of its own yet.
constexpr int kStartingMaximum = -3;
constexpr int kStartingPair = -6;

// The running quantities of a sweep in lanes of type Lane, one array per
// quantity, for up to a register's worth of 8-bit lanes.
template <typename Lane>
struct LaneFrame {
  static constexpr std::size_t kLanes = HWY_MAX_BYTES;
  alignas(HWY_MAX_BYTES) Lane e[kLanes];
  alignas(HWY_MAX_BYTES) Lane f[kLanes];
  alignas(HWY_MAX_BYTES) Lane pair[kLanes];
  alignas(HWY_MAX_BYTES) Lane x1[kLanes];
  alignas(HWY_MAX_BYTES) Lane x2[kLanes];
  alignas(HWY_MAX_BYTES) Lane y1[kLanes];
  alignas(HWY_MAX_BYTES) Lane y2[kLanes];

  // A frame with nothing of its own yet.
  void Start() {
    std::fill(std::begin(e), std::end(e), Lane{0});
    std::fill(std::begin(f), std::end(f), Lane{0});
    std::fill(std::begin(pair), std::end(pair), Lane{kStartingPair});
    for (Lane* maxima : {x1, x2, y1, y2}) std::fill(maxima, maxima + kLanes, Lane{kStartingMaximum});
  }
};

// The running quantities of a sweep, in registers of lane tag D.
template <class D>
struct Quantities {
  using V = hn::Vec<D>;
  V e, f, pair, x1, x2, y1, y2;

  // The same quantities, each passed through `convert`.
  template <class To, class Convert>
  Quantities<To> Map(Convert convert) const {
    return {convert(e), convert(f), convert(pair), convert(x1), convert(x2), convert(y1), convert(y2)};
  }
};

// Merges `inner`, taken relative to the values of E and F that `outer`
// holds, into `outer`'s lanes l .. l + Lanes(d) - 1.
template <class D>
HWY_INLINE void MergeLanes(D d, const Quantities<D>& inner, LaneFrame<hn::TFromD<D>>& outer, std::size_t l) {
  const auto e0 = hn::Load(d, outer.e + l);
  const auto f0 = hn::Load(d, outer.f + l);
  const auto y1 = hn::Add(inner.y1, e0);
  const auto y2 = hn::Add(inner.y2, e0);
  const auto x1 = hn::Load(d, outer.x1 + l);
  const auto x2 = hn::Load(d, outer.x2 + l);
  const auto pair = hn::Max(hn::Add(inner.pair, hn::Add(e0, f0)), hn::Max(hn::Add(y1, x1), hn::Add(y2, x2)));
  hn::Store(hn::Max(hn::Load(d, outer.pair + l), pair), d, outer.pair + l);
  hn::Store(hn::Max(x1, hn::Add(inner.x1, f0)), d, outer.x1 + l);
  hn::Store(hn::Max(x2, hn::Add(inner.x2, f0)), d, outer.x2 + l);
  hn::Store(hn::Max(hn::Load(d, outer.y1 + l), y1), d, outer.y1 + l);
  hn::Store(hn::Max(hn::Load(d, outer.y2 + l), y2), d, outer.y2 + l);
  hn::Store(hn::Add(e0, inner.e), d, outer.e + l);
  hn::Store(hn::Add(f0, inner.f), d, outer.f + l);
}

// Merges the frame `inner` into `outer`, for the first `lanes` lanes.
template <typename Inner, typename Outer>
void MergeFrame(const LaneFrame<Inner>& inner, LaneFrame<Outer>& outer, std::size_t lanes) {
  using DOuter = hn::ScalableTag<Outer>;
  using DInner = hn::Rebind<Inner, DOuter>;
  const DOuter d;
  const DInner d_inner;
  for (std::size_t l = 0; l < lanes; l += hn::Lanes(d)) {
    const Quantities<DInner> loaded = {hn::LoadU(d_inner, inner.e + l),    hn::LoadU(d_inner, inner.f + l),
                                       hn::LoadU(d_inner, inner.pair + l), hn::LoadU(d_inner, inner.x1 + l),
                                       hn::LoadU(d_inner, inner.x2 + l),   hn::LoadU(d_inner, inner.y1 + l),
                                       hn::LoadU(d_inner, inner.y2 + l)};
    MergeLanes(d, loaded.template Map<DOuter>([&](auto v) { return hn::PromoteTo(d, v); }), outer, l);
  }
}

// Merges a chunk's quantities in lanes of tag D into `outer`, whose lanes
// are the same or twice as wide.
template <class D, typename Outer>
HWY_INLINE void MergeChunk(D d, const Quantities<D>& chunk, LaneFrame<Outer>& outer) {
  using Lane = hn::TFromD<D>;
  if constexpr (std::is_same_v<Lane, Outer>) {
    MergeLanes(d, chunk, outer, 0);
  } else {
    static_assert(sizeof(Outer) == 2 * sizeof(Lane));
#if HWY_TARGET == HWY_SCALAR
    // A one-lane register has no halves.
    LaneFrame<Lane> stored;
    hn::Store(chunk.e, d, stored.e);
    hn::Store(chunk.f, d, stored.f);
    hn::Store(chunk.pair, d, stored.pair);
    hn::Store(chunk.x1, d, stored.x1);
    hn::Store(chunk.x2, d, stored.x2);
    hn::Store(chunk.y1, d, stored.y1);
    hn::Store(chunk.y2, d, stored.y2);
    MergeFrame(stored, outer, 1);
#else
    using DOuter = hn::Repartition<Outer, D>;
    const DOuter d_outer;
    const hn::Half<D> d_half;
    MergeLanes(d_outer, chunk.template Map<DOuter>([&](auto v) {
      return hn::PromoteTo(d_outer, hn::LowerHalf(d_half, v));
    }),
               outer, 0);
    MergeLanes(d_outer, chunk.template Map<DOuter>([&](auto v) {
      return hn::PromoteTo(d_outer, hn::UpperHalf(d_half, v));
    }),
               outer, hn::Lanes(d_outer));
#endif
  }
}

// The 32-bit state of the states q0 .. q0 + lanes - 1 after positions 1
// and 2, which start the running maxima (see closed_form.h).
void StartState(const core::Sequence& first, const core::Sequence& padded, std::size_t q0, std::size_t lanes,
                LaneFrame<std::int32_t>& state) {
  for (std::size_t l = 0; l < lanes; ++l) {
    const auto t = [&](std::size_t m) { return StateCharacter(padded, q0 + l, m); };
    const auto w = [&](std::size_t i, char c) { return RaisedPairScore(first[i - 1], c); };
    const int first_x2 = w(1, padded[0]) - w(1, t(2));         // X2(1) = a1(1) - S1(1)
    const int base = -first_x2 - w(2, t(2));                   // S1(1) - S0(2)
    const int shifted = w(1, t(3)) - w(1, t(2)) - w(2, t(3));  // S2(1) - S1(2)
    state.e[l] = base + w(2, t(3));
    state.f[l] = shifted + w(2, t(4));
    state.y1[l] = base + w(2, padded[0]);     // Y1(1)
    state.y2[l] = base + w(2, t(2));          // Y2(1)
    state.x1[l] = shifted + w(2, t(2));       // X1(1)
    state.x2[l] = shifted + w(2, padded[0]);  // X2(2)
    state.pair[l] = state.y2[l] + first_x2;   // j = k = 1
  }
}

// Sweeps positions begin .. end - 1 (3 <= begin) as one chunk, from a
// frame with nothing of its own. Position n, the last, closes
// the pairs and adds no X.
template <bool kLast, class Weights, typename Lane>
HWY_INLINE Quantities<hn::ScalableTag<Lane>> SweepChunk(const Weights& weights, const LanePair<Lane>& pair,
                                                        std::size_t block, std::size_t begin,
                                                        std::size_t end) {
  const hn::ScalableTag<Lane> d;
  using V = hn::Vec<decltype(d)>;
  const auto prepare = [&](std::size_t m) { return weights.Prepare(pair, block + m); };
  const auto t2 = prepare(0);
  V e = hn::Zero(d);
  V f = hn::Zero(d);
  V best_pair = hn::Set(d, Lane{kStartingPair});
  V best_x1 = hn::Set(d, Lane{kStartingMaximum});
  V best_x2 = best_x1;
  V best_y1 = best_x1;
  V best_y2 = best_x1;
  auto window0 = prepare(begin - 2);
  auto window1 = prepare(begin - 1);
  for (std::size_t i = begin; i < end; ++i) {
    const auto row = weights.At(pair, i);
    const V a1 = hn::Set(d, pair.a1[i]);
    const V a2 = weights.Weigh(row, t2);
    const V base = hn::Sub(e, weights.Weigh(row, window0));  // S1(i-1) - S0(i)
    const V y1 = hn::Add(base, a1);                          // Y1(i-1)
    const V y2 = hn::Add(base, a2);                          // Y2(i-1)
    // Pairs (k, j = i - 1) with k < j, and (j, k = i - 1) with 2 <= j <= k.
    best_pair = hn::Max(best_pair, hn::Max(hn::Add(y1, best_x1), hn::Add(y2, best_x2)));
    best_y1 = hn::Max(best_y1, y1);
    best_y2 = hn::Max(best_y2, y2);
    if constexpr (!kLast) {
      const auto window2 = prepare(i);
      const V d1 = weights.Weigh(row, window1);
      e = hn::Add(base, d1);
      const V shifted = hn::Sub(f, d1);  // S2(i-1) - S1(i)
      f = hn::Add(shifted, weights.Weigh(row, window2));
      best_x1 = hn::Max(best_x1, hn::Add(shifted, a2));  // X1(i-1)
      best_x2 = hn::Max(best_x2, hn::Add(shifted, a1));  // X2(i)
      window0 = window1;
      window1 = window2;
    }
  }
  return {e, f, best_pair, best_x1, best_x2, best_y1, best_y2};
}

// SweepChunk, by comparison without the rows' gaps where A holds none in
// the chunk.
template <bool kLast, class Weights, typename Lane>
HWY_INLINE Quantities<hn::ScalableTag<Lane>> SweepChunkOf(const Weights& weights, const LanePair<Lane>& pair,
                                                          std::size_t block, std::size_t begin,
                                                          std::size_t end) {
  using D = hn::ScalableTag<Lane>;
  if constexpr (std::is_same_v<Weights, ComparedWeights<D, true>>) {
    if (!pair.GapAmong(begin, end)) {
      return SweepChunk<kLast>(ComparedWeights<D, false>{weights.d}, pair, block, begin, end);
    }
  }
  return SweepChunk<kLast>(weights, pair, block, begin, end);
}

// Sweeps positions begin .. end - 1 into the 32-bit `state`, in chunks of
// lanes of type Lane, through a 16-bit frame when they are 8-bit. Kept out
// of line: an engine that first compiles a function without optimising it
// (V8's for WebAssembly) runs the optimised code only from its next call, so
// the hot loop is in a function that is called for every block.
template <bool kLast, class Weights, typename Lane>
HWY_NOINLINE void SweepPositions(const Weights& weights, const LanePair<Lane>& pair, std::size_t block,
                                 std::size_t lanes, std::size_t begin, std::size_t end,
                                 LaneFrame<std::int32_t>& state) {
  const hn::ScalableTag<Lane> d;
  if constexpr (sizeof(Lane) == 1) {
    LaneFrame<std::int16_t> frame;
    constexpr std::size_t kFrameLength = kChunkLength<Lane> * kChunksPerNarrowFrame;
    for (std::size_t frame_begin = begin; frame_begin < end; frame_begin += kFrameLength) {
      const std::size_t frame_end = std::min(end, frame_begin + kFrameLength);
      frame.Start();
      for (std::size_t i = frame_begin; i < frame_end; i += kChunkLength<Lane>) {
        MergeChunk(d,
                   SweepChunkOf<kLast>(weights, pair, block, i, std::min(frame_end, i + kChunkLength<Lane>)),
                   frame);
      }
      MergeFrame(frame, state, lanes);
    }
  } else {
    for (std::size_t i = begin; i < end; i += std::min(end - i, kChunkLength<Lane>)) {
      MergeChunk(d, SweepChunkOf<kLast>(weights, pair, block, i, i + std::min(end - i, kChunkLength<Lane>)),
                 state);
    }
  }
}

// Sweeps the blocks of states that `schedule` hands out, in lanes of type
// Lane with the given weights.
template <class Weights, typename Lane>
void SweepBlocks(const Weights& weights, const LanePair<Lane>& pair, const core::Sequence& first,
                 const core::Sequence& padded, SweepSchedule& schedule) {
  const std::size_t n = first.size();
  const std::size_t states = n - 1;
  const std::size_t lanes = LaneCount<Lane>();
  LaneFrame<std::int32_t> state;
  alignas(HWY_MAX_BYTES) std::int32_t last_difference[LaneFrame<std::int32_t>::kLanes];
  schedule.Start(lanes);
  for (std::size_t q0 = schedule.NextBlock(); q0 != 0; q0 = schedule.NextBlock()) {
    const std::size_t count = std::min(lanes, states - q0 + 1);
    const std::size_t block = q0 - 1;
    StartState(first, padded, q0, lanes, state);
    SweepPositions<false>(weights, pair, block, lanes, 3, n, state);
    std::copy(state.e, state.e + count, last_difference);  // E(n-1)
    SweepPositions<true>(weights, pair, block, lanes, n, n + 1, state);
    schedule.BlockSwept(q0, count, {state.pair, state.y1, state.y2, state.x2, last_difference});
  }
}

// Sweeps the blocks of states that `schedule` hands out in lanes of type
// Lane, with the weights `kLookup` asks for.
template <typename Lane, WeightLookup kLookup>
void SweepStates(const core::Sequence& first, const core::Sequence& padded, SweepSchedule& schedule) {
  WithWeights<Lane>(
      first, padded, kLookup, 2 * LaneCount<Lane>(),
      [&](const auto& weights, const auto& pair) { SweepBlocks(weights, pair, first, padded, schedule); });
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();
#endif  // ALIGNMENT_SEARCH_LANES_SWEEP_INL_H_
