// The scan of passes side by side in SIMD lanes.
//
// A is FirstSequence, positions 1..n. Pass q starts from the state T: T(1)
// is the padded second sequence's first character, T(2..n) the rest of it
// turned q - 1 places to the left. So with R, the characters 2..n of the
// padded sequence repeated, T(m) = R[m - 2 + q - 1] for m >= 2: the lanes of
// a block of passes q0, q0 + 1, ... read consecutive characters of R, and
// each window of R that one position loads serves every lane at once.
//
// The diagonals of T against A, Dd(i) = w(A(i), T(i + d)) for the shifts
// d = 0, 1, 2, have the prefix sums Sd(i); a1(i) = w(A(i), T(1)) and
// a2(i) = w(A(i), T(2)). As the search's notes on one pass explain, every
// candidate of rows j = 1..n-1 is three diagonal segments and two single
// terms. With total = S0(n):
//   k < j < n:   X1(k) + Y1(j) + total,   X1(k) = S2(k) + a2(k+1) - S1(k+1)
//                                         Y1(j) = S1(j) + a1(j+1) - S0(j+1)
//   j <= k < n:  X2(j) + Y2(k) + total,   X2(j) = S2(j-1) + a1(j) - S1(j)
//                                         Y2(k) = S1(k) + a2(k+1) - S0(k+1)
//   k = n, j = 1:       S1(n-1) + a1(n)
//   k = n, 2 <= j < n:  X2(j) + a2(1) - S2(1) + S1(n-1) + w(A(n), T(3))
// The highest X + Y over pairs in order is, in one sweep over the
// positions, the highest Y plus the running maximum of the X before it. Row
// j = n of the pass before, whose candidates are made from T, is
//   k < n:  Y1(k) + total,   k = n:  a1(1) + S1(n-1) - S1(1) + a2(n).
//
// The weights are raised by 2 (equal 3, a gap against another character 0,
// other characters 1): every candidate, n positions long, gains exactly 2n,
// and all running quantities stay between -3n and 3n + 6.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "alignment/search_lanes.cpp"
// The kernel uses no cryptographic, fused multiply-add or half-precision
// instructions: the targets need not ask the processor for them.
#define HWY_DISABLE_PCLMUL_AES
#define HWY_DISABLE_BMI2_FMA
#define HWY_DISABLE_F16C
// Only x86 processors are told apart at run time; elsewhere the kernel is
// built for the instruction set the compiler targets (NEON on arm64).
#if !defined(__x86_64__) && !defined(_M_X64)
#define HWY_COMPILE_ONLY_STATIC
#endif
#include "hwy/foreach_target.h"  // must come before highway.h
#include "hwy/highway.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "alignment/lane_kernel.h"

HWY_BEFORE_NAMESPACE();
namespace lane_search {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

constexpr char kGap = GapSymbol;

// A character coded as 2c + (c is not a gap): codes are equal exactly when
// the characters are, and the low bit tells a gap.
template <typename Lane>
Lane Code(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return static_cast<Lane>(2 * byte + (c != kGap ? 1 : 0));
}

// Raised weight of the character coded `a` (with `a_not_gap` 1 or 0 in every
// lane) against each lane's coded character `b`: 3 when they are equal,
// else 1 when neither is a gap, else 0.
template <class D, class V>
HWY_INLINE V RaisedWeights(D d, V a, V a_not_gap, V b) {
  return hn::IfThenElse(hn::Eq(b, a), hn::Set(d, 3), hn::And(b, a_not_gap));
}

// The lanes of one vector, widened to 32 bits.
class Widened {
 public:
  template <class D>
  void Take(D d, hn::Vec<D> v) {
    alignas(HWY_MAX_BYTES) hn::TFromD<D> lanes[HWY_MAX_BYTES / sizeof(hn::TFromD<D>)];
    hn::Store(v, d, lanes);
    std::copy(lanes, lanes + hn::Lanes(d), values_);
  }
  std::int32_t operator[](std::size_t lane) const { return values_[lane]; }

 private:
  std::int32_t values_[HWY_MAX_BYTES / 2];
};

template <typename Lane>
void ScanPassesIn(const Sequence& first, const Sequence& padded, SearchProgress* progress,
                  std::int32_t* rows_before_last, std::int32_t* last_row) {
  const hn::ScalableTag<Lane> d;
  using V = hn::Vec<decltype(d)>;
  const std::size_t lanes = hn::Lanes(d);
  const std::size_t n = first.size();
  const std::size_t states = n - 1;

  // Per position i (index i, 0 unused): A(i) coded, whether it is not a
  // gap, and a1(i) raised.
  std::vector<Lane> a_code(n + 1), a_not_gap(n + 1), a1(n + 1);
  const Lane t1_code = Code<Lane>(padded[0]);
  for (std::size_t i = 1; i <= n; ++i) {
    a_code[i] = Code<Lane>(first[i - 1]);
    a_not_gap[i] = first[i - 1] != kGap ? 1 : 0;
    a1[i] = a_code[i] == t1_code ? 3 : static_cast<Lane>(a_not_gap[i] & t1_code & 1);
  }
  // R coded, long enough for the widest window of the last block.
  std::vector<Lane> cycle(2 * n + 2 * lanes);
  for (std::size_t m = 0; m < cycle.size(); ++m) cycle[m] = Code<Lane>(padded[1 + m % states]);

  // One block's closing values, lane by lane.
  Widened total, best_pair, first_x2_at, best_y2, first_s1_at, first_s2_at, s1_at_end, best_x2, a_n_t3,
      best_y1, a2_at_end;

  for (std::size_t q0 = 1; q0 <= states; q0 += lanes) {
    // r[m - 2 + L] = T(m) of pass q0 + L, for m >= 2.
    const Lane* const r = cycle.data() + (q0 - 1);
    const V t2 = hn::LoadU(d, r);
    const V t3 = hn::LoadU(d, r + 1);

    // Position 1: T(1) is the same in every pass.
    V a = hn::Set(d, a_code[1]);
    V a_ok = hn::Set(d, a_not_gap[1]);
    const V first_s1 = RaisedWeights(d, a, a_ok, t2);  // S1(1) = a2(1)
    const V first_s2 = RaisedWeights(d, a, a_ok, t3);  // S2(1)
    const V first_x2 = hn::Sub(hn::Set(d, a1[1]), first_s1);
    V s0 = hn::Set(d, a1[1]);
    V s1 = first_s1;
    V s2 = first_s2;

    // Position 2 starts the running maxima.
    a = hn::Set(d, a_code[2]);
    a_ok = hn::Set(d, a_not_gap[2]);
    V a1_here = hn::Set(d, a1[2]);
    V a2_here = RaisedWeights(d, a, a_ok, t2);
    s0 = hn::Add(s0, RaisedWeights(d, a, a_ok, t2));
    V base = hn::Sub(s1, s0);  // S1(1) - S0(2)
    s1 = hn::Add(s1, RaisedWeights(d, a, a_ok, t3));
    V shifted = hn::Sub(s2, s1);  // S2(1) - S1(2)
    s2 = hn::Add(s2, RaisedWeights(d, a, a_ok, hn::LoadU(d, r + 2)));
    V row_last = hn::Add(base, a1_here);                // Y1(1)
    V y2_best = hn::Add(base, a2_here);                 // Y2(1)
    V x1_best = hn::Add(shifted, a2_here);              // X1(1)
    V x2_best = hn::Add(shifted, a1_here);              // X2(2)
    V best = hn::Add(y2_best, first_x2);                // candidate j = k = 1

    // Invariant at the head of the loop, before position i: s0, s1, s2 hold
    // S0, S1, S2 at i - 1; x1_best is the highest X1(k) for k <= i - 2,
    // x2_best the highest X2(j) for 2 <= j <= i - 1, row_last and y2_best
    // the highest Y1 and Y2 up to i - 2, and best the highest X + Y of rows
    // j < n over pairs that end at i - 2, total not yet added.
    for (std::size_t i = 3; i < n; ++i) {
      // Fresh loads each time round: values kept from one round to the next
      // would cost registers that the running maxima need.
      const Lane* const window = r + (i - 2);
      a = hn::Set(d, a_code[i]);
      a_ok = hn::Set(d, a_not_gap[i]);
      a1_here = hn::Set(d, a1[i]);
      a2_here = RaisedWeights(d, a, a_ok, t2);
      s0 = hn::Add(s0, RaisedWeights(d, a, a_ok, hn::LoadU(d, window)));
      base = hn::Sub(s1, s0);  // S1(i-1) - S0(i)
      s1 = hn::Add(s1, RaisedWeights(d, a, a_ok, hn::LoadU(d, window + 1)));
      shifted = hn::Sub(s2, s1);  // S2(i-1) - S1(i)
      s2 = hn::Add(s2, RaisedWeights(d, a, a_ok, hn::LoadU(d, window + 2)));
      const V y1 = hn::Add(base, a1_here);      // Y1(i-1)
      const V y2 = hn::Add(base, a2_here);      // Y2(i-1)
      // Pairs (k, j = i - 1) with k < j, and (j, k = i - 1) with 2 <= j <= k.
      best = hn::Max(best, hn::Max(hn::Add(y1, x1_best), hn::Add(y2, x2_best)));
      x1_best = hn::Max(x1_best, hn::Add(shifted, a2_here));  // X1(i-1)
      x2_best = hn::Max(x2_best, hn::Add(shifted, a1_here));  // X2(i)
      row_last = hn::Max(row_last, y1);
      y2_best = hn::Max(y2_best, y2);
    }
    const V s1_before_last = s1;  // S1(n-1)

    // Position n closes the pairs; S1 and S2 end before it.
    a = hn::Set(d, a_code[n]);
    a_ok = hn::Set(d, a_not_gap[n]);
    a2_here = RaisedWeights(d, a, a_ok, t2);
    s0 = hn::Add(s0, RaisedWeights(d, a, a_ok, hn::LoadU(d, r + (n - 2))));
    base = hn::Sub(s1, s0);
    const V y1 = hn::Add(base, hn::Set(d, a1[n]));
    const V y2 = hn::Add(base, a2_here);
    best = hn::Max(best, hn::Max(hn::Add(y1, x1_best), hn::Add(y2, x2_best)));
    row_last = hn::Max(row_last, y1);
    y2_best = hn::Max(y2_best, y2);

    // The closing sums, in 32 bits: they can exceed what a narrow lane holds.
    total.Take(d, s0);
    best_pair.Take(d, best);
    first_x2_at.Take(d, first_x2);
    best_y2.Take(d, y2_best);
    first_s1_at.Take(d, first_s1);
    first_s2_at.Take(d, first_s2);
    s1_at_end.Take(d, s1_before_last);
    best_x2.Take(d, x2_best);
    a_n_t3.Take(d, RaisedWeights(d, a, a_ok, t3));
    best_y1.Take(d, row_last);
    a2_at_end.Take(d, a2_here);
    const std::int32_t raise = 2 * static_cast<std::int32_t>(n);
    const std::size_t in_block = std::min(lanes, states - q0 + 1);
    for (std::size_t lane = 0; lane < in_block; ++lane) {
      const std::int32_t whole = total[lane];
      const std::int32_t k_before_end = std::max(whole + best_pair[lane], whole + first_x2_at[lane] + best_y2[lane]);
      const std::int32_t k_at_end_j_first = s1_at_end[lane] + a1[n];
      const std::int32_t k_at_end_j_later =
          best_x2[lane] + first_s1_at[lane] - first_s2_at[lane] + s1_at_end[lane] + a_n_t3[lane];
      rows_before_last[q0 - 1 + lane] = std::max({k_before_end, k_at_end_j_first, k_at_end_j_later}) - raise;
      const std::int32_t row_k_before_end = whole + best_y1[lane];
      const std::int32_t row_k_at_end = a1[1] + s1_at_end[lane] - first_s1_at[lane] + a2_at_end[lane];
      last_row[q0 - 1 + lane] = std::max(row_k_before_end, row_k_at_end) - raise;
    }
    if (progress != nullptr) progress->PassesDone(q0 - 1 + in_block, n);
  }
}

void ScanNarrow(const Sequence& first, const Sequence& padded, SearchProgress* progress,
                std::int32_t* rows_before_last, std::int32_t* last_row) {
  ScanPassesIn<std::int16_t>(first, padded, progress, rows_before_last, last_row);
}

void ScanWide(const Sequence& first, const Sequence& padded, SearchProgress* progress,
              std::int32_t* rows_before_last, std::int32_t* last_row) {
  ScanPassesIn<std::int32_t>(first, padded, progress, rows_before_last, last_row);
}

}  // namespace HWY_NAMESPACE
}  // namespace lane_search
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lane_search {

std::span<const LaneKernel> CompiledLaneKernels() {
  // Widest first; the target the compiler builds for by default comes last.
#define LANE_KERNEL(name, target) \
  LaneKernel { name, HWY_##target, &N_##target::ScanNarrow, &N_##target::ScanWide }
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
      LaneKernel{hwy::TargetName(HWY_STATIC_TARGET), HWY_STATIC_TARGET, &HWY_STATIC_DISPATCH(ScanNarrow),
                 &HWY_STATIC_DISPATCH(ScanWide)},
  };
#undef LANE_KERNEL
  return kernels;
}

}  // namespace lane_search
#endif  // HWY_ONCE
