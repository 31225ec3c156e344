// The sweep of pass states side by side in SIMD lanes.
//
// A is FirstSequence, positions 1..n. Pass q starts from the state T: T(1)
// is the padded second sequence's first character, T(2..n) the rest of it
// turned q - 1 places to the left. So with R, the characters 2..n of the
// padded sequence repeated, T(m) = R[m - 2 + q - 1] for m >= 2: the lanes of
// a block of states q0, q0 + 1, ... read consecutive characters of R, and
// each window of R that one position loads serves every lane at once.
//
// With the notation of lane_kernel.h, each of X1, Y1, X2 and Y2 is a
// difference of neighbouring diagonals plus a single term. So the sweep
// carries only the differences E = S1 - S0 and F = S2 - S1: before position
// i, E and F hold E(i-1) and F(i-1), and
//   S1(i-1) - S0(i) = E(i-1) - D0(i),   S2(i-1) - S1(i) = F(i-1) - D1(i).
// The sums themselves follow afterwards from single character pairs.
//
// The weights are raised by 2 (RaisedPairScore): every candidate gains
// exactly 2n, and a weight is 3 for equal characters and otherwise what a
// mismatch weighs, 1 or 0, loaded beside the window.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "alignment/search_lanes.cpp"
// The kernel uses no cryptographic, fused multiply-add or half-precision
// instructions: its targets need not ask the processor for them.
#define HWY_DISABLE_PCLMUL_AES
#define HWY_DISABLE_BMI2_FMA
#define HWY_DISABLE_F16C
// Only x86 processors are told apart at run time; elsewhere the kernel is
// built for the instruction set that the compiler targets (NEON on arm64).
#if !defined(__x86_64__) && !defined(_M_X64)
#define HWY_COMPILE_ONLY_STATIC
#endif
#include "hwy/foreach_target.h"  // must come before highway.h
#include "hwy/highway.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "alignment/lane_kernel.h"
#include "alignment/pair_score.h"

HWY_BEFORE_NAMESPACE();
namespace lane_search {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Keeps the compiler from knowing where `pointer` comes from.
template <typename Lane>
HWY_INLINE void HideOrigin(const Lane*& pointer) {
#if defined(__GNUC__)
  asm("" : "+r"(pointer));
#else
  (void)pointer;
#endif
}

// The sequences laid out for lanes of type Lane.
template <typename Lane>
struct LanePair {
  LanePair(const Sequence& first, const Sequence& padded, std::size_t lanes)
      : n(first.size()),
        a(n + 1),
        a1(n + 1),
        mismatches(n + 1),
        cycle(2 * n + 2 * lanes),
        cycle_not_gap(cycle.size()),
        zeros(cycle.size()) {
    // Long enough for the widest window of the last block.
    for (std::size_t m = 0; m < cycle.size(); ++m) {
      const char c = padded[1 + m % (n - 1)];
      cycle[m] = Character(c);
      cycle_not_gap[m] = c != GapSymbol ? 1 : 0;
    }
    for (std::size_t i = 1; i <= n; ++i) {
      a[i] = Character(first[i - 1]);
      a1[i] = static_cast<Lane>(RaisedPairScore(first[i - 1], padded[0]));
      mismatches[i] = first[i - 1] == GapSymbol ? zeros.data() : cycle_not_gap.data();
    }
  }

  static Lane Character(char c) { return static_cast<Lane>(static_cast<unsigned char>(c)); }

  std::size_t n;
  // Per position i (index 0 unused): A(i), a1(i) raised, and the raised
  // weights of a mismatch of A(i) against each character of R (1 when
  // neither is a gap, else 0).
  std::vector<Lane> a;
  std::vector<Lane> a1;
  std::vector<const Lane*> mismatches;
  std::vector<Lane> cycle;          // R
  std::vector<Lane> cycle_not_gap;  // 1 where R holds no gap
  std::vector<Lane> zeros;
};

// Raised weights of the character `a` against the window of R that `codes`
// points at: 3 where they are equal, else the weight of a mismatch, which
// `mismatches` points at.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V RaisedWeights(D d, V a, V codes, const hn::TFromD<D>* mismatches) {
  return hn::IfThenElse(hn::Eq(codes, a), hn::Set(d, 3), hn::LoadU(d, mismatches));
}

// Differences E and F stay exact in 16-bit lanes, and so does every sum the
// sweep forms of them, while they stay within this bound.
constexpr int kNarrowDifferenceBound = (INT16_MAX - 6) / 2;
// Narrow lanes check their differences at this interval: each position
// moves them by 3 at most, so a check against a bound this much tighter
// covers the positions until the next one.
constexpr std::size_t kNarrowCheckInterval = 512;
constexpr int kNarrowCheckedBound = kNarrowDifferenceBound - 3 * static_cast<int>(kNarrowCheckInterval + 1);

template <class D>
void StoreLanes(D d, hn::Vec<D> v, std::size_t count, std::int32_t* out) {
  alignas(HWY_MAX_BYTES) hn::TFromD<D> lanes[HWY_MAX_BYTES / sizeof(hn::TFromD<D>)];
  hn::Store(v, d, lanes);
  std::copy(lanes, lanes + count, out);
}

// Whether every lane of `e` and `f` lies within `bound` of zero.
template <class D, class V = hn::Vec<D>>
HWY_INLINE bool WithinBound(D d, V e, V f, int bound) {
  const V high = hn::Set(d, static_cast<hn::TFromD<D>>(bound));
  const V low = hn::Neg(high);
  return hn::AllFalse(d, hn::Or(hn::Gt(hn::Max(e, f), high), hn::Gt(low, hn::Min(e, f))));
}

// Sweeps the positions for states q0 .. q0 + count - 1 (count at most the
// lane count) and leaves their ends at index q0 - 1 on. Returns false,
// leaving the ends unusable, when 16-bit lanes could not hold the block's
// differences.
template <typename Lane>
bool SweepBlock(const LanePair<Lane>& pair, std::size_t q0, std::size_t count, const SweepEnds& ends) {
  const hn::ScalableTag<Lane> d;
  using V = hn::Vec<decltype(d)>;
  constexpr bool kNarrow = sizeof(Lane) < 4;
  const std::size_t n = pair.n;
  const std::size_t block = q0 - 1;
  // r[m - 2 + L] = T(m) of state q0 + L, for m >= 2, and the same holds of
  // the mismatch weights at pair.mismatches[i] + block.
  const Lane* const r = pair.cycle.data() + block;
  const V t2 = hn::LoadU(d, r);
  const V t3 = hn::LoadU(d, r + 1);

  // Position 1: T(1) is the same in every state.
  V a = hn::Set(d, pair.a[1]);
  const Lane* mismatches = pair.mismatches[1] + block;
  V a1_here = hn::Set(d, pair.a1[1]);
  V a2_here = RaisedWeights(d, a, t2, mismatches);
  const V first_x2 = hn::Sub(a1_here, a2_here);  // X2(1) = a1(1) - S1(1)
  V e = hn::Neg(first_x2);                       // D1(1) - D0(1), D0(1) being a1(1)
  V f = hn::Sub(RaisedWeights(d, a, t3, mismatches + 1), a2_here);

  // Position 2 starts the running maxima; its window at shift 0 is T(2).
  a = hn::Set(d, pair.a[2]);
  mismatches = pair.mismatches[2] + block;
  a1_here = hn::Set(d, pair.a1[2]);
  a2_here = RaisedWeights(d, a, t2, mismatches);
  const V d1_at_2 = RaisedWeights(d, a, t3, mismatches + 1);
  V base = hn::Sub(e, a2_here);  // S1(1) - S0(2)
  e = hn::Add(base, d1_at_2);
  V shifted = hn::Sub(f, d1_at_2);  // S2(1) - S1(2)
  f = hn::Add(shifted, RaisedWeights(d, a, hn::LoadU(d, r + 2), mismatches + 2));
  V best_y1 = hn::Add(base, a1_here);        // Y1(1)
  V best_y2 = hn::Add(base, a2_here);        // Y2(1)
  V best_x1 = hn::Add(shifted, a2_here);     // X1(1)
  V best_x2 = hn::Add(shifted, a1_here);     // X2(2)
  V best_pair = hn::Add(best_y2, first_x2);  // j = k = 1

  for (std::size_t i = 3; i < n;) {
    if constexpr (kNarrow) {
      if (!WithinBound(d, e, f, kNarrowCheckedBound)) return false;
    }
    const std::size_t checked_end = kNarrow ? std::min(n, i + kNarrowCheckInterval) : n;
    // Invariant at the head of the loop, before position i: e and f hold E
    // and F at i - 1; best_x1 is the highest X1(k) for k <= i - 2, best_x2
    // the highest X2(j) for 2 <= j <= i - 1, best_y1 and best_y2 the highest
    // Y1 and Y2 up to i - 2, and best_pair the highest X + Y over the pairs
    // that end before i - 1.
    for (; i < checked_end; ++i) {
      const Lane* window = r + (i - 2);
      // The windows overlap those of the next position; left to itself the
      // compiler keeps loaded values from one round to the next, in
      // registers that the running maxima need.
      HideOrigin(window);
      mismatches = pair.mismatches[i] + block;
      const Lane* const window_mismatches = mismatches + (i - 2);
      a = hn::Set(d, pair.a[i]);
      a1_here = hn::Set(d, pair.a1[i]);
      a2_here = RaisedWeights(d, a, t2, mismatches);
      const V d1 = RaisedWeights(d, a, hn::LoadU(d, window + 1), window_mismatches + 1);
      base = hn::Sub(e, RaisedWeights(d, a, hn::LoadU(d, window), window_mismatches));
      e = hn::Add(base, d1);
      shifted = hn::Sub(f, d1);
      f = hn::Add(shifted, RaisedWeights(d, a, hn::LoadU(d, window + 2), window_mismatches + 2));
      const V y1 = hn::Add(base, a1_here);  // Y1(i-1)
      const V y2 = hn::Add(base, a2_here);  // Y2(i-1)
      // Pairs (k, j = i - 1) with k < j, and (j, k = i - 1) with 2 <= j <= k.
      best_pair = hn::Max(best_pair, hn::Max(hn::Add(y1, best_x1), hn::Add(y2, best_x2)));
      best_x1 = hn::Max(best_x1, hn::Add(shifted, a2_here));  // X1(i-1)
      best_x2 = hn::Max(best_x2, hn::Add(shifted, a1_here));  // X2(i)
      best_y1 = hn::Max(best_y1, y1);
      best_y2 = hn::Max(best_y2, y2);
    }
  }
  const V last_difference = e;  // E(n-1)

  // Position n closes the pairs; S1 and S2 end before it.
  a = hn::Set(d, pair.a[n]);
  mismatches = pair.mismatches[n] + block;
  a2_here = RaisedWeights(d, a, t2, mismatches);
  base = hn::Sub(e, RaisedWeights(d, a, hn::LoadU(d, r + (n - 2)), mismatches + (n - 2)));
  const V y1 = hn::Add(base, hn::Set(d, pair.a1[n]));
  const V y2 = hn::Add(base, a2_here);
  best_pair = hn::Max(best_pair, hn::Max(hn::Add(y1, best_x1), hn::Add(y2, best_x2)));
  best_y1 = hn::Max(best_y1, y1);
  best_y2 = hn::Max(best_y2, y2);

  StoreLanes(d, best_pair, count, ends.best_pair + block);
  StoreLanes(d, best_y1, count, ends.best_y1 + block);
  StoreLanes(d, best_y2, count, ends.best_y2 + block);
  StoreLanes(d, best_x2, count, ends.best_x2 + block);
  StoreLanes(d, last_difference, count, ends.last_difference + block);
  return true;
}

template <typename Lane>
std::size_t LaneCount() {
  return hn::Lanes(hn::ScalableTag<Lane>());
}

// Sweeps every state in blocks of lanes of type Lane; a block that 16-bit
// lanes cannot hold is swept again in 32-bit ones.
template <typename Lane>
void SweepStates(const Sequence& first, const Sequence& padded, SearchProgress* progress, const SweepEnds& ends) {
  const std::size_t states = first.size() - 1;
  const std::size_t lanes = LaneCount<Lane>();
  const LanePair<Lane> pair(first, padded, lanes);
  std::optional<LanePair<std::int32_t>> wide_pair;
  for (std::size_t q0 = 1; q0 <= states; q0 += lanes) {
    const std::size_t count = std::min(lanes, states - q0 + 1);
    if (!SweepBlock(pair, q0, count, ends)) {
      const std::size_t wide_lanes = LaneCount<std::int32_t>();
      if (!wide_pair) wide_pair.emplace(first, padded, wide_lanes);
      for (std::size_t q = q0; q < q0 + count; q += wide_lanes) {
        SweepBlock(*wide_pair, q, std::min(wide_lanes, q0 + count - q), ends);
      }
    }
    if (progress != nullptr) progress->PassesDone(q0 - 1 + count, first.size());
  }
}

std::size_t NarrowLanes() { return LaneCount<std::int16_t>(); }

void SweepNarrow(const Sequence& first, const Sequence& padded, SearchProgress* progress, const SweepEnds& ends) {
  SweepStates<std::int16_t>(first, padded, progress, ends);
}

void SweepWide(const Sequence& first, const Sequence& padded, SearchProgress* progress, const SweepEnds& ends) {
  SweepStates<std::int32_t>(first, padded, progress, ends);
}

}  // namespace HWY_NAMESPACE
}  // namespace lane_search
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lane_search {

std::span<const LaneKernel> CompiledLaneKernels() {
#define LANE_KERNEL(name, target) \
  LaneKernel { name, HWY_##target, &N_##target::SweepNarrow, &N_##target::SweepWide, &N_##target::NarrowLanes }
  // Widest first; the target that the compiler builds for by default last.
  static const LaneKernel kernels[] = {
#if (HWY_TARGETS & HWY_AVX3) && HWY_STATIC_TARGET != HWY_AVX3
      LANE_KERNEL("AVX-512", AVX3),
#endif
#if (HWY_TARGETS & HWY_AVX2) && HWY_STATIC_TARGET != HWY_AVX2
      LANE_KERNEL("AVX2", AVX2),
#endif
#if (HWY_TARGETS & HWY_SSE4) && HWY_STATIC_TARGET != HWY_SSE4
      LANE_KERNEL("SSE4", SSE4),
#endif
#if (HWY_TARGETS & HWY_SSSE3) && HWY_STATIC_TARGET != HWY_SSSE3
      LANE_KERNEL("SSSE3", SSSE3),
#endif
      LaneKernel{hwy::TargetName(HWY_STATIC_TARGET), HWY_STATIC_TARGET, &HWY_STATIC_DISPATCH(SweepNarrow),
                 &HWY_STATIC_DISPATCH(SweepWide), &HWY_STATIC_DISPATCH(NarrowLanes)},
  };
#undef LANE_KERNEL
  return kernels;
}

}  // namespace lane_search
#endif  // HWY_ONCE
