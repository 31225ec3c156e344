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
// into the wider frame:
//   pair := max(pair, pair' + E0 + F0, y1' + E0 + x1, y2' + E0 + x2)
//   x := max(x, x' + F0),  y := max(y, y' + E0),  E := E0 + e,  F := F0 + f,
// the primed values being the chunk's own: a Y of the chunk pairs either
// with an X of the chunk before it, or with the highest X before the chunk.
// The wider frame may itself be merged the same way into the 32-bit
// totals. So the width needed depends on the chunk's length alone, never on
// the input.
//
// A chunk's maxima start from -3 and its pair from -6 rather than from
// nothing. That changes no result: just before a chunk at position i0 >= 3,
// X1(i0-2) - F(i0-1) = a2(i0-1) - D2(i0-1) >= -3, and likewise X2(i0-1)
// and Y1(i0-2), Y2(i0-1) against E(i0-1), so each starting value, taken
// back out of the frame, is at most a value of the wider frame, and a pair
// made with it is at most a pair made with that value. Every maximum of Y
// also takes the chunk's first Y, which is at least -3.
//
// Bounds. With b the chunk's first position, after its positions b .. i
//   e(i) = sum of D1(m) - D0(m),  f(i) = sum of D2(m) - D1(m),  m = b .. i,
// each term within 3 of zero, so |e|, |f| <= 3t after t positions. At
// position i = b + t, Y' = e(i-1) - D0(i) + a and X' = f(i-1) - D1(i) + a
// (a being a1 or a2) lie within 3t + 3 of zero. A pair joins that Y' with
// an X' made at a position p < i, and its sum telescopes:
//   e(i-1) + f(p-1) = sum of D2(m) - D0(m), m = b .. p-1,
//                   + sum of D1(m) - D0(m), m = p .. i-1,
// t terms within 3 of zero, less D0(i) and D1(p), plus two weights a: a
// pair lies within 3t + 6 of zero, however far E and F part. So a chunk of
// L positions keeps every quantity, and every sum the sweep makes, within
// 3L + 3 of zero (a pair at t <= L - 1), and the merges' sums, which are
// such quantities of the wider frame, within its range:
//   8-bit lanes:  3L + 3 <= 127 gives L = 41;
//   16-bit lanes: 3L + 3 <= 32767 gives L = 10921; 16-bit frames here span
//                 128 chunks of 8-bit lanes, 5248 positions (2688 for the
//                 sweep by comparison in chunks of 21, 4608 for the one by
//                 local codes in chunks of 36, kChunkLengthFor).
// The 32-bit totals hold true values: every pair sum is a candidate score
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
#include <utility>
#include <vector>

#include "alignment/lanes/aligned_array.h"
#include "alignment/lanes/search_lanes.h"
#include "alignment/lanes/search_lanes_pair-inl.h"
#include "alignment/lanes/sweep_frames-inl.h"
#include "alignment/model/pass_states.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

// Positions a chunk in lanes of this type spans at most.
template <typename Lane>
constexpr std::size_t kChunkLength = sizeof(Lane) == 1   ? 41
                                     : sizeof(Lane) == 2 ? 10921
                                                         : SIZE_MAX;
// The sweep by comparison takes 8-bit chunks of kChunkLength where the
// target compares in long chunks (target_profile-inl.h), else of 21.
// Positions a chunk of 8-bit lanes spans by local codes: whole stretches
// (LocalCodes), 36 positions.
constexpr std::size_t kLocalChunkLength =
    kChunkLength<std::int8_t> / LocalCodes::kStretchLength * LocalCodes::kStretchLength;
// Positions a chunk spans in a sweep in lanes of type Lane with `Weights`.
template <class Weights, typename Lane>
constexpr std::size_t kChunkLengthFor = Weights::kByLocalCodes ? kLocalChunkLength
                                        : sizeof(Lane) == 1 && Weights::kByMatches && !kComparesInLongChunks
                                            ? 21
                                            : kChunkLength<Lane>;
// Chunks of 8-bit lanes merged into one 16-bit frame: fewer than its range
// allows (266 of 41), as merging a frame into the 32-bit totals costs little,
// and a pair that crosses a frame's end is then short enough for every test.
constexpr std::size_t kChunksPerNarrowFrame = 128;

// Before the loop over a chunk of the full length: unrolled whole, so that
// the windows pass from one position to the next without moves. Builds with
// the address sanitizer keep the loop rolled: unrolled, the kernels took four
// times as long to compile there (GCC: 626 s against 150), and the rolled
// loop reads and writes the same memory.
#if HWY_IS_ASAN || defined(__SANITIZE_ADDRESS__)
#define ALIGNMENT_UNROLL_WHOLE_CHUNK
#else
#define ALIGNMENT_UNROLL_WHOLE_CHUNK _Pragma("GCC unroll 64")
#endif

// Runs step(i, k) for the positions i = begin + k of a chunk from k =
// kFirst on, up to end - 1: with a length kLength known to the compiler,
// the chunk is of the full length and unrolled whole.
template <std::size_t kLength, std::size_t kFirst, class Step>
HWY_INLINE void ForChunkPositions(std::size_t begin, std::size_t end, const Step& step) {
  if constexpr (kLength != 0) {
    ALIGNMENT_UNROLL_WHOLE_CHUNK
    for (std::size_t k = kFirst; k < kLength; ++k) step(begin + k, k);
  } else {
    for (std::size_t i = begin + kFirst; i < end; ++i) step(i, i - begin);
  }
}

// The 32-bit totals of the states q0 .. q0 + lanes - 1 after positions 1
// and 2, which start the running maxima (see closed_form.h).
void StartTotals(const core::Sequence& first, const core::Sequence& padded, std::size_t q0, std::size_t lanes,
                 LaneFrame<std::int32_t>& totals) {
  for (std::size_t l = 0; l < lanes; ++l) {
    const auto t = [&](std::size_t m) { return StateCharacter(padded, q0 + l, m); };
    const auto w = [&](std::size_t i, char c) { return RaisedPairScore(first[i - 1], c); };
    const int first_x2 = w(1, padded[0]) - w(1, t(2));         // X2(1) = a1(1) - S1(1)
    const int base = -first_x2 - w(2, t(2));                   // S1(1) - S0(2)
    const int shifted = w(1, t(3)) - w(1, t(2)) - w(2, t(3));  // S2(1) - S1(2)
    totals.e[l] = base + w(2, t(3));
    totals.f[l] = shifted + w(2, t(4));
    totals.y1[l] = base + w(2, padded[0]);     // Y1(1)
    totals.y2[l] = base + w(2, t(2));          // Y2(1)
    totals.x1[l] = shifted + w(2, t(2));       // X1(1)
    totals.x2[l] = shifted + w(2, padded[0]);  // X2(2)
    totals.pair[l] = totals.y2[l] + first_x2;  // j = k = 1
  }
}

// Sweeps positions begin .. end - 1 (3 <= begin) as one chunk, from a
// frame with nothing of its own; a chunk of kLength positions, when given,
// unrolled. Position n, the last, closes the pairs and adds no X. Weights
// that hold a1 folded in (kFoldsA1) give the same values with a1 = 0: the
// weights of D0 and A2 less a1 make Y1 and Y2, and those of D1 and D2 less
// a1 the same E, F, X1 and X2.
template <bool kLast, std::size_t kLength, class Weights, typename Lane>
HWY_INLINE Quantities<hn::ScalableTag<Lane>> SweepChunk(const Weights& weights, const LanePair<Lane>& pair,
                                                        std::size_t block, std::size_t begin,
                                                        std::size_t end) {
  using D = hn::ScalableTag<Lane>;
  const D d;
  using V = hn::Vec<D>;
  const auto prepare = [&](std::size_t m) { return weights.Prepare(pair, block + m); };
  const auto t2 = prepare(0);
  Quantities<D> chunk = Quantities<D>::Started(d);
  auto window0 = prepare(begin - 2);
  auto window1 = prepare(begin - 1);
  const auto position = [&](std::size_t i, std::size_t) HWY_ATTR {
    const auto row = weights.At(pair, i);
    const V a1 = Weights::kFoldsA1 ? hn::Zero(d) : pair.A1At(d, i);
    const V a2 = weights.Weigh(row, t2);
    const V base = hn::Sub(chunk.e, weights.Weigh(row, window0));  // S1(i-1) - S0(i)
    const V y1 = hn::Add(base, a1);                                // Y1(i-1)
    const V y2 = hn::Add(base, a2);                                // Y2(i-1)
    // Pairs (k, j = i - 1) with k < j, and (j, k = i - 1) with 2 <= j <= k.
    chunk.pair = hn::Max(chunk.pair, hn::Max(hn::Add(y1, chunk.x1), hn::Add(y2, chunk.x2)));
    chunk.y1 = hn::Max(chunk.y1, y1);
    chunk.y2 = hn::Max(chunk.y2, y2);
    if constexpr (!kLast) {
      const auto window2 = prepare(i);
      const V d1 = weights.Weigh(row, window1);
      chunk.e = hn::Add(base, d1);
      const V shifted = hn::Sub(chunk.f, d1);  // S2(i-1) - S1(i)
      chunk.f = hn::Add(shifted, weights.Weigh(row, window2));
      chunk.x1 = hn::Max(chunk.x1, hn::Add(shifted, a2));  // X1(i-1)
      chunk.x2 = hn::Max(chunk.x2, hn::Add(shifted, a1));  // X2(i)
      window0 = window1;
      window1 = window2;
    }
  };
  ForChunkPositions<kLength, 0>(begin, end, position);
  return chunk;
}

// What a sweep by differences carries from one position i to the next: the
// chunk's quantities, and S1(i-1) - S0(i) and S2(i-1) - S1(i) with E0 and
// F0 taken out. A position takes what one of SweepChunk does; SweepChunk
// is not built on this step, which was slower by permutation
// (doc/performance.md).
template <class D, bool kLast>
struct DifferenceSweep {
  using V = hn::Vec<D>;
  Quantities<D> chunk;
  V base;
  V shifted;

  // Takes position i's Y1(i-1), Y2(i-1), X1(i-1) and X2(i) into the running
  // maxima, with a1 and a2 of A(i): a1 zero where folded in.
  HWY_INLINE void Take(V a1, V a2) {
    const V y1 = hn::Add(base, a1);
    const V y2 = hn::Add(base, a2);
    chunk.pair = hn::Max(chunk.pair, hn::Max(hn::Add(y1, chunk.x1), hn::Add(y2, chunk.x2)));
    chunk.y1 = hn::Max(chunk.y1, y1);
    chunk.y2 = hn::Max(chunk.y2, y2);
    if constexpr (!kLast) {
      chunk.x1 = hn::Max(chunk.x1, hn::Add(shifted, a2));
      chunk.x2 = hn::Max(chunk.x2, hn::Add(shifted, a1));
    }
  }
};

// a2 of A(i) in a block's lanes, from the registers of each code's
// (`a2_by_code`), made once a block: it is the same at every position.
template <class D>
HWY_INLINE hn::Vec<D> A2Of(D d, const LanePair<hn::TFromD<D>>& pair, const hn::TFromD<D>* a2_by_code,
                           std::size_t i) {
  return hn::Load(d, a2_by_code + pair.a_code[i] * kRegisterLanes<hn::TFromD<D>>);
}

// SweepChunk, from the differences of two characters' weights (Weights'
// DifferenceAt). From one position to the next,
//   S1(i-1) - S0(i) = S1(i-2) - S0(i-1) + w(A(i-1), D0 at i) - w(A(i), D0 at i),
//   S2(i-1) - S1(i) = S2(i-2) - S1(i-1) + w(A(i-1), D1 at i) - w(A(i), D1 at i),
// since D0 at i is D1 at i - 1 and D1 at i is D2 at i - 1: one row of the
// two characters' differences, looked up in two windows, carries both, and
// E and F are made only at the chunk's ends. The values are those of
// SweepChunk, a1 folded in.
template <bool kLast, std::size_t kLength, class Weights, typename Lane>
HWY_INLINE Quantities<hn::ScalableTag<Lane>> SweepChunkByDifferences(const Weights& weights,
                                                                     const LanePair<Lane>& pair,
                                                                     std::size_t block,
                                                                     const Lane* a2_by_code,
                                                                     std::size_t begin, std::size_t end) {
  using D = hn::ScalableTag<Lane>;
  const D d;
  static_assert(Weights::kFoldsA1);
  const auto prepare = [&](std::size_t m) { return weights.Prepare(pair, block + m); };
  auto window0 = prepare(begin - 2);
  auto window1 = prepare(begin - 1);
  const auto first_row = weights.At(pair, begin);
  DifferenceSweep<D, kLast> sweep{Quantities<D>::Started(d), hn::Neg(weights.Weigh(first_row, window0)),
                                  hn::Neg(weights.Weigh(first_row, window1))};
  // Invariant: sweep.base and sweep.shifted hold those of position i.
  const auto step = [&](std::size_t i, std::size_t) HWY_ATTR {
    const auto row = weights.DifferenceAt(pair, i);
    window0 = window1;
    window1 = prepare(i - 1);
    sweep.base = hn::Add(sweep.base, weights.Weigh(row, window0));
    sweep.shifted = hn::Add(sweep.shifted, weights.Weigh(row, window1));
    sweep.Take(hn::Zero(d), A2Of(d, pair, a2_by_code, i));
  };
  sweep.Take(hn::Zero(d), A2Of(d, pair, a2_by_code, begin));
  if constexpr (!kLast) {
    ForChunkPositions<kLength, 1>(begin, end, step);
    const auto last_row = weights.At(pair, end - 1);
    sweep.chunk.e = hn::Add(sweep.base, weights.Weigh(last_row, window1));
    sweep.chunk.f = hn::Add(sweep.shifted, weights.Weigh(last_row, prepare(end - 1)));
  }
  return sweep.chunk;
}

// v + 2 [before] - 2 [now], lane by lane.
template <class D>
HWY_INLINE hn::Vec<D> WithMatchesChanged(D d, hn::Vec<D> v, hn::Mask<D> before, hn::Mask<D> now) {
  const hn::Vec<D> two = hn::Set(d, hn::TFromD<D>{2});
  if constexpr (kHasMaskRegisters) {
    // Two masked operations.
    const hn::Vec<D> raised = hn::IfThenElse(before, hn::Add(v, two), v);
    return hn::IfThenElse(now, hn::Sub(raised, two), raised);
  } else {
    // A mask is -1 in its true lanes.
    const hn::Vec<D> change = hn::Sub(hn::VecFromMask(d, now), hn::VecFromMask(d, before));
    return hn::Add(hn::Add(v, change), change);
  }
}

// SweepChunk by comparison where no character of A in the chunk is a gap,
// by differences as SweepChunkByDifferences. Against a code r of R,
//   w(A(i-1), r) - w(A(i), r) = 2 [r = A(i-1)] - 2 [r = A(i)],
// a gap of R weighing 0 against both, and any other code 1 against both but
// where it matches. So a window, loaded once, is compared with three
// characters of A for the two positions it serves: window i - 1 against
// A(i - 1) and A(i) at position i, against A(i) and A(i + 1) at i + 1.
template <bool kLast, std::size_t kLength, class D>
HWY_INLINE Quantities<D> SweepChunkByMatches(D d, const LanePair<hn::TFromD<D>>& pair, std::size_t block,
                                             const hn::TFromD<D>* a2_by_code, std::size_t begin,
                                             std::size_t end) {
  using V = hn::Vec<D>;
  const ComparedWeights<D, false> weights{d};
  const auto weigh = [&](std::size_t i, std::size_t m) {
    return weights.Weigh(weights.At(pair, i), weights.Prepare(pair, block + m));
  };
  const auto codes_at = [&](std::size_t m) { return hn::LoadU(d, pair.cycle.data() + block + m); };
  const auto a_at = [&](std::size_t i) { return pair.CodeAt(d, i); };
  DifferenceSweep<D, kLast> sweep{Quantities<D>::Started(d), hn::Neg(weigh(begin, begin - 2)),
                                  hn::Neg(weigh(begin, begin - 1))};
  const auto take = [&](std::size_t i) HWY_ATTR {
    const V a1 = pair.A1At(d, i);
    sweep.Take(a1, A2Of(d, pair, a2_by_code, i));
  };
  take(begin);
  if constexpr (!kLast) {
    // A(end) exists: a sweep that is not the last ends at n at most.
    V a = a_at(begin);
    V a_next = a_at(begin + 1);
    const V first_window = codes_at(begin - 1);
    auto matches = hn::Eq(first_window, a);
    auto matches_next = hn::Eq(first_window, a_next);
    // Invariant: before position i, a and a_next are A(i - 1) and A(i),
    // matches and matches_next window i - 2 against them.
    const auto step = [&](std::size_t i, std::size_t) HWY_ATTR {
      const V a_before = a;
      a = a_next;
      a_next = a_at(i + 1);
      const V window = codes_at(i - 1);
      sweep.base = WithMatchesChanged(d, sweep.base, matches, matches_next);
      matches = hn::Eq(window, a);
      sweep.shifted = WithMatchesChanged(d, sweep.shifted, hn::Eq(window, a_before), matches);
      matches_next = hn::Eq(window, a_next);
      take(i);
    };
    ForChunkPositions<kLength, 1>(begin, end, step);
    sweep.chunk.e = hn::Add(sweep.base, weigh(end - 1, end - 2));
    sweep.chunk.f = hn::Add(sweep.shifted, weigh(end - 1, end - 1));
  }
  return sweep.chunk;
}

// SweepChunkByDifferences, by codes local to stretches of A (LocalCodes): a
// position looks up the local differences of A(i - 1) and A(i) in its
// stretch's windows, recoded by the stretch's tables. A chunk that does not
// end with the sweep begins where a stretch does.
template <bool kLast, std::size_t kLength, class D>
HWY_INLINE Quantities<D> SweepChunkByLocalCodes(const LocalCodeWeights<D>& weights,
                                                const LanePair<hn::TFromD<D>>& pair, std::size_t block,
                                                const hn::TFromD<D>* a2_by_code, std::size_t begin,
                                                std::size_t end) {
  constexpr std::size_t kStretch = LocalCodes::kStretchLength;
  const D d;
  std::size_t stretch = LocalCodes::StretchOf(begin);
  const hn::TFromD<D>* windows =
      weights.WindowsOf(pair, block, stretch, LocalCodes::StretchOf(end - 1) + 1 - stretch);
  const auto window_at = [&](std::size_t m) HWY_ATTR {
    return hn::LoadU(d, windows + m + 2 - LocalCodes::StretchBegin(stretch));
  };
  auto window0 = window_at(begin - 2);
  auto window1 = window_at(begin - 1);
  const auto first_row = weights.LocalWeightsAt(begin);
  DifferenceSweep<D, kLast> sweep{Quantities<D>::Started(d), hn::Neg(weights.Look(first_row, window0)),
                                  hn::Neg(weights.Look(first_row, window1))};
  // Invariant: sweep.base and sweep.shifted hold those of position i, and
  // the windows are in the local codes of i's stretch.
  // A chunk of the full length begins where a stretch does.
  const auto step = [&](std::size_t i, std::size_t k) HWY_ATTR {
    const bool stretch_begins =
        kLength != 0 ? k % kStretch == 0 : (i - LocalCodes::kFirstPosition) % kStretch == 0;
    if (stretch_begins) {
      windows += LocalCodeWeights<D>::kStretchLanes;
      ++stretch;
      window0 = window_at(i - 2);
    } else {
      window0 = window1;
    }
    window1 = window_at(i - 1);
    const auto row = weights.LocalDifferenceAt(i);
    sweep.base = hn::Add(sweep.base, weights.Look(row, window0));
    sweep.shifted = hn::Add(sweep.shifted, weights.Look(row, window1));
    sweep.Take(hn::Zero(d), A2Of(d, pair, a2_by_code, i));
  };
  sweep.Take(hn::Zero(d), A2Of(d, pair, a2_by_code, begin));
  if constexpr (!kLast) {
    ForChunkPositions<kLength, 1>(begin, end, step);
    const auto last_row = weights.LocalWeightsAt(end - 1);
    sweep.chunk.e = hn::Add(sweep.base, weights.Look(last_row, window1));
    sweep.chunk.f = hn::Add(sweep.shifted, weights.Look(last_row, window_at(end - 1)));
  }
  return sweep.chunk;
}

// SweepChunk, by differences where the weights offer them: by comparison
// where A holds no gap in the chunk.
template <bool kLast, std::size_t kLength, class Weights, typename Lane>
HWY_INLINE Quantities<hn::ScalableTag<Lane>> SweepChunkOf(const Weights& weights, const LanePair<Lane>& pair,
                                                          std::size_t block, const Lane* a2_by_code,
                                                          std::size_t begin, std::size_t end) {
  if constexpr (Weights::kByLocalCodes) {
    return SweepChunkByLocalCodes<kLast, kLength>(weights, pair, block, a2_by_code, begin, end);
  } else if constexpr (Weights::kByMatches) {
    if (!pair.GapAmong(begin, end)) {
      return SweepChunkByMatches<kLast, kLength>(weights.d, pair, block, a2_by_code, begin, end);
    }
    return SweepChunk<kLast, kLength>(weights, pair, block, begin, end);
  } else if constexpr (Weights::kByDifferences) {
    return SweepChunkByDifferences<kLast, kLength>(weights, pair, block, a2_by_code, begin, end);
  } else {
    return SweepChunk<kLast, kLength>(weights, pair, block, begin, end);
  }
}

// Sweeps positions begin .. end - 1 into the 32-bit `totals`, in chunks of
// lanes of type Lane, through a 16-bit frame in registers when they are
// 8-bit, each chunk of the full length unrolled. Kept out of line: an engine
// that first compiles a function without optimising it (V8's for
// WebAssembly) runs the optimised code only from its next call, so the hot
// loop is in a function that is called for every block.
template <bool kLast, class Weights, typename Lane>
HWY_NOINLINE void SweepPositions(const Weights& weights, const LanePair<Lane>& pair, std::size_t block,
                                 const Lane* a2_by_code, std::size_t lanes, std::size_t begin,
                                 std::size_t end, LaneFrame<std::int32_t>& totals) {
  using D = hn::ScalableTag<Lane>;
  const D d;
  constexpr std::size_t kLength = kChunkLengthFor<Weights, Lane>;
  if constexpr (sizeof(Lane) == 1) {
    constexpr std::size_t kFrameLength = kLength * kChunksPerNarrowFrame;
    LaneFrame<std::int16_t> stored;
    for (std::size_t frame_begin = begin; frame_begin < end; frame_begin += kFrameLength) {
      const std::size_t frame_end = std::min(end, frame_begin + kFrameLength);
      WiderFrame<D> frame = WiderFrame<D>::Started();
      std::size_t i = frame_begin;
      // The last position is a chunk of its own.
      if constexpr (!kLast) {
        for (; i + kLength <= frame_end; i += kLength) {
          frame.Merge(SweepChunkOf<kLast, kLength>(weights, pair, block, a2_by_code, i, i + kLength));
        }
      }
      if (i < frame_end) frame.Merge(SweepChunkOf<kLast, 0>(weights, pair, block, a2_by_code, i, frame_end));
      frame.Store(stored);
      MergeFrame(stored, totals, lanes);
    }
  } else {
    for (std::size_t i = begin; i < end; i += std::min(end - i, kLength)) {
      const auto chunk =
          SweepChunkOf<kLast, 0>(weights, pair, block, a2_by_code, i, i + std::min(end - i, kLength));
      if constexpr (sizeof(Lane) == 2) {
        WiderFrame<D> merged = WiderFrame<D>::Loaded(totals);
        merged.Merge(chunk);
        merged.Store(totals);
      } else {
        Quantities<D> merged = Quantities<D>::Loaded(d, totals, 0);
        merged.Merge(chunk);
        merged.Store(d, totals, 0);
      }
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
  LaneFrame<std::int32_t> totals;
  alignas(HWY_MAX_BYTES) std::int32_t last_difference[LaneFrame<std::int32_t>::kLanes];
  // For the sweeps by differences, by matches and by local codes, a2 of
  // each code in the block's lanes.
  constexpr bool kA2ByCode = Weights::kByDifferences || Weights::kByMatches || Weights::kByLocalCodes;
  AlignedArray<Lane, HWY_MAX_BYTES> a2_registers(kA2ByCode ? pair.code_count * kRegisterLanes<Lane> : 0);
  const Lane* const a2_by_code = a2_registers.data();
  schedule.Start(lanes);
  for (std::size_t q0 = schedule.NextBlock(); q0 != 0; q0 = schedule.NextBlock()) {
    const std::size_t count = std::min(lanes, states - q0 + 1);
    const std::size_t block = q0 - 1;
    if constexpr (kA2ByCode) {
      const hn::ScalableTag<Lane> d;
      const auto t2 = weights.Prepare(pair, block);
      for (std::size_t code = 0; code < pair.code_count; ++code) {
        hn::Store(weights.Weigh(weights.OfCode(pair, code), t2), d,
                  a2_registers.data() + code * kRegisterLanes<Lane>);
      }
    }
    StartTotals(first, padded, q0, lanes, totals);
    SweepPositions<false>(weights, pair, block, a2_by_code, lanes, 3, n, totals);
    std::copy(totals.e, totals.e + count, last_difference);  // E(n-1)
    SweepPositions<true>(weights, pair, block, a2_by_code, lanes, n, n + 1, totals);
    schedule.BlockSwept(q0, count, {totals.pair, totals.y1, totals.y2, totals.x2, last_difference});
  }
}

// Sweeps the blocks of states that `schedule` hands out in lanes of type
// Lane, with the weights `lookup` asks for. Out of line, and the lookup not
// a template parameter: every weight kind's sweep is compiled once for each
// type of lane, whichever ways of looking up the weights call it.
template <typename Lane>
HWY_NOINLINE void SweepStatesLookingUp(const core::Sequence& first, const core::Sequence& padded,
                                       WeightLookup lookup, SweepSchedule& schedule) {
  WithWeights<Lane, true>(
      first, padded, lookup, 2 * LaneCount<Lane>(),
      [&](const auto& weights, const auto& pair) { SweepBlocks(weights, pair, first, padded, schedule); });
}

// SweepStatesLookingUp as a sweep of the registry's, its lookup fixed.
template <typename Lane, WeightLookup kLookup>
void SweepStates(const core::Sequence& first, const core::Sequence& padded, SweepSchedule& schedule) {
  SweepStatesLookingUp<Lane>(first, padded, kLookup, schedule);
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();
#endif  // ALIGNMENT_SEARCH_LANES_SWEEP_INL_H_
