// The lane search's kernel: the sweep of pass states side by side in SIMD
// lanes.
//
// A is FirstSequence, positions 1..n. Pass q starts from the state T: T(1)
// is the padded second sequence's first character, T(2..n) the rest of it
// turned q - 1 places to the left. So with R, the characters 2..n of the
// padded sequence repeated, T(m) = R[m - 2 + q - 1] for m >= 2: the lanes of
// a block of states q0, q0 + 1, ... read consecutive characters of R, and
// each window of R that one position loads serves every lane at once.
//
// The sweep carries E and F of closed_form.h: before position i, E and F
// hold E(i-1) and F(i-1). Position i reads R at i - 2, i - 1 and i for D0,
// D1 and D2: each window loaded serves three positions.
//
// Weights. The weights are raised by 2 (RaisedPairScore): every candidate
// gains exactly 2n, and every weight is 0, 1 or 3. The bytes of both
// sequences are mapped to small codes, the gap to code 0, the bytes that
// only one sequence holds to one code for each sequence. Up to 16 codes,
// the weights of a position come from one 16-byte table for its character
// of A, indexed by the codes of the window; up to 32 and 64 codes, from two
// and four such tables and a choice by the code's higher bits. Beyond that,
// or when asked, each weight is a comparison of codes and a blend with the
// mismatch weight, 1 or 0: the window's own, 1 where it holds no gap, in a
// chunk whose characters of A hold no gap, else that and A's.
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
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "alignment/search_lanes_kernel.cpp"
// The kernel uses no cryptographic, fused multiply-add or half-precision
// instructions: its targets need not ask the processor for them.
#define HWY_DISABLE_PCLMUL_AES
#define HWY_DISABLE_BMI2_FMA
#define HWY_DISABLE_F16C
// Only x86 processors are told apart at run time; elsewhere the kernel is
// built for the instruction set that the compiler targets (NEON on arm64).
#if !defined(__x86_64__) && !defined(_M_X64) && !defined(__i386__)
#define HWY_COMPILE_ONLY_STATIC
#endif
#include "hwy/foreach_target.h"  // must come before highway.h
#include "hwy/highway.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "alignment/pair_score.h"
#include "alignment/search_lanes.h"

#ifndef ALIGNMENT_SEARCH_LANES_ONCE
#define ALIGNMENT_SEARCH_LANES_ONCE
namespace alignment::lane_search {
namespace {

// How the weights of a position are found.
enum class WeightLookup {
  kTables,      // by table when the codes fit, else by comparison
  kComparison,  // by comparison always
};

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

// The codes of a pair's bytes: the gap is 0, the bytes that both sequences
// hold 1, 2, ... in the order of their values, then one code for all the
// bytes that only the first holds and one for those only the second holds.
// A byte of one sequence only is never compared with an equal byte, so it
// needs no code of its own: against every byte of the other sequence it
// weighs as any other byte that is no gap.
struct CharacterCodes {
  CharacterCodes(const core::Sequence& first, const core::Sequence& padded) {
    std::array<bool, 256> in_first{};
    std::array<bool, 256> in_second{};
    for (const char c : first) in_first[static_cast<unsigned char>(c)] = true;
    for (const char c : padded) in_second[static_cast<unsigned char>(c)] = true;
    code.fill(0);
    characters.push_back(core::GapSymbol);
    const auto is_gap = [](std::size_t byte) { return static_cast<char>(byte) == core::GapSymbol; };
    for (std::size_t byte = 0; byte < code.size(); ++byte) {
      if (is_gap(byte) || !in_first[byte] || !in_second[byte]) continue;
      code[byte] = static_cast<std::uint8_t>(characters.size());
      characters.push_back(static_cast<char>(byte));
    }
    const auto share_one_code = [&](const std::array<bool, 256>& in, const std::array<bool, 256>& not_in) {
      const auto shared = static_cast<std::uint8_t>(characters.size());
      for (std::size_t byte = 0; byte < code.size(); ++byte) {
        if (is_gap(byte) || !in[byte] || not_in[byte]) continue;
        if (characters.size() == shared) characters.push_back(static_cast<char>(byte));
        code[byte] = shared;
      }
    };
    share_one_code(in_first, in_second);
    share_one_code(in_second, in_first);
  }

  std::uint8_t operator()(char c) const { return code[static_cast<unsigned char>(c)]; }

  std::array<std::uint8_t, 256> code;
  std::vector<char> characters;  // by code, one byte that has it
};

// One 16-entry table of raised weights.
struct alignas(16) WeightTable {
  std::uint8_t weights[16];
};

}  // namespace

// The sweeps of the kernel for `kTarget`; none where it is not compiled.
struct KernelCode {
  SweepPasses sweep = nullptr;
  std::span<const LaneSweep> (*sweeps)() = nullptr;
  std::size_t (*narrow_lanes)() = nullptr;
};
template <std::int64_t kTarget>
constexpr KernelCode CompiledCode() {
  return {};
}
}  // namespace alignment::lane_search
#endif  // ALIGNMENT_SEARCH_LANES_ONCE

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

// One lane's byte tables are a register's 16-byte blocks; a one-lane
// register holds no table.
constexpr bool kHasTableLookups = HWY_TARGET != HWY_SCALAR;

// A code in a lane of type Lane: the code in the low byte, and in wider
// lanes 0x80 in the other bytes, so that a byte table lookup yields the
// weight in the low byte and zeros above it.
template <typename Lane>
constexpr Lane LaneCode(std::uint8_t code) {
  using Unsigned = std::make_unsigned_t<Lane>;
  Unsigned value = code;
  for (std::size_t byte = 1; byte < sizeof(Lane); ++byte)
    value |= static_cast<Unsigned>(Unsigned{0x80} << (8 * byte));
  return static_cast<Lane>(value);
}

// The pair laid out for lanes of type Lane.
template <typename Lane>
struct LanePair {
  LanePair(const core::Sequence& first, const core::Sequence& padded, std::size_t lanes,
           std::size_t tables_per_code)
      : n(first.size()),
        a_code(n + 1),
        a1(n + 1),
        a_not_gap(n + 1),
        gaps_through(n + 1),
        cycle(2 * n + 2 * lanes),
        cycle_not_gap(cycle.size()) {
    const CharacterCodes codes(first, padded);
    // Long enough for the widest window of the last block.
    for (std::size_t m = 0; m < cycle.size(); ++m) {
      const char c = padded[1 + m % (n - 1)];
      cycle[m] = LaneCode<Lane>(codes(c));
      cycle_not_gap[m] = c != core::GapSymbol ? 1 : 0;
    }
    for (std::size_t i = 1; i <= n; ++i) {
      const char a = first[i - 1];
      a_code[i] = codes(a);
      a1[i] = static_cast<Lane>(RaisedPairScore(a, padded[0]));
      a_not_gap[i] = a != core::GapSymbol ? static_cast<Lane>(-1) : 0;
      gaps_through[i] = gaps_through[i - 1] + (a == core::GapSymbol ? 1 : 0);
    }
    tables.resize(codes.characters.size() * tables_per_code);
    for (std::size_t a = 0; a < codes.characters.size(); ++a) {
      for (std::size_t b = 0; b < 16 * tables_per_code; ++b) {
        const std::uint8_t weight =
            b < codes.characters.size()
                ? static_cast<std::uint8_t>(RaisedPairScore(codes.characters[a], codes.characters[b]))
                : 0;
        tables[a * tables_per_code + b / 16].weights[b % 16] = weight;
      }
    }
  }

  std::size_t n;
  // Per position i (index 0 unused): the code of A(i), a1(i) raised, and
  // all ones where A(i) is no gap.
  std::vector<std::uint8_t> a_code;
  std::vector<Lane> a1;
  std::vector<Lane> a_not_gap;
  std::vector<std::uint32_t> gaps_through;  // gaps among A(1..i)
  std::vector<Lane> cycle;                  // the codes of R
  std::vector<Lane> cycle_not_gap;          // 1 where R holds no gap
  // Per code of A, its tables: the raised weights against codes 0..15,
  // 16..31, ...
  std::vector<WeightTable> tables;

  // Whether A holds a gap at one of the positions begin .. end - 1.
  bool GapAmong(std::size_t begin, std::size_t end) const {
    return gaps_through[end - 1] != gaps_through[begin - 1];
  }
};

// TableLookupBytesOr0, on WASM by its instruction: Highway 1.0 looks the
// bytes up one at a time there, for engines that once lacked it.
template <class V>
HWY_INLINE V LookupBytesOr0(V table, V indices) {
#if HWY_TARGET == HWY_WASM
  return V{wasm_i8x16_swizzle(table.raw, indices.raw)};
#else
  return hn::TableLookupBytesOr0(table, indices);
#endif
}

// Weights looked up in `kTables` 16-entry tables per character of A.
template <class D, std::size_t kTables>
struct TableWeights {
  using Lane = hn::TFromD<D>;
  using V = hn::Vec<D>;
  using DBytes = hn::Repartition<std::uint8_t, D>;
  static_assert(kTables == 1 || kTables == 2 || kTables == 4);

  // A window of codes, split once for the three positions it serves.
  struct Codes {
    V index;  // the code's low four bits, in lane form
    hn::Mask<D> bit4;
    hn::Mask<D> bit5;
  };
  struct Row {
    hn::Vec<DBytes> table[kTables];
  };

  // The window of R at m. The choice by the higher bits is left out where
  // no lookup reads it.
  Codes Prepare(const LanePair<Lane>& pair, std::size_t m) const {
    const V codes = hn::LoadU(d, pair.cycle.data() + m);
    return {kTables == 1 ? codes : hn::And(codes, hn::Set(d, LaneCode<Lane>(15))),
            hn::TestBit(codes, hn::Set(d, Lane{16})), hn::TestBit(codes, hn::Set(d, Lane{32}))};
  }

  Row At(const LanePair<Lane>& pair, std::size_t i) const {
    return Loaded(pair.tables.data() + pair.a_code[i] * kTables, std::make_index_sequence<kTables>());
  }

  // Built whole: a default-constructed register would be made outside the
  // target's instruction set on some compilers.
  template <std::size_t... kTable>
  static Row Loaded(const WeightTable* tables, std::index_sequence<kTable...>) {
    return {{hn::LoadDup128(DBytes(), tables[kTable].weights)...}};
  }

  V Weigh(const Row& row, const Codes& codes) const {
    const auto lookup = [&](std::size_t t) {
      return hn::BitCast(d, LookupBytesOr0(row.table[t], hn::BitCast(DBytes(), codes.index)));
    };
    if constexpr (kTables == 1) {
      return lookup(0);
    } else if constexpr (kTables == 2) {
      return hn::IfThenElse(codes.bit4, lookup(1), lookup(0));
    } else {
      return hn::IfThenElse(codes.bit5, hn::IfThenElse(codes.bit4, lookup(3), lookup(2)),
                            hn::IfThenElse(codes.bit4, lookup(1), lookup(0)));
    }
  }

  D d;
};

// Weights by comparison: 3 for equal codes, else 1 where neither is a gap.
// Where no row of a chunk is a gap (kGapRows false), the mismatch weight is
// the window's alone.
template <class D, bool kGapRows>
struct ComparedWeights {
  using Lane = hn::TFromD<D>;
  using V = hn::Vec<D>;

  struct Codes {
    V code;
    V not_gap;
  };
  struct Row {
    V code;
    V not_gap;  // read only with gaps among the rows
  };

  // The window of R at m: its codes, and 1 where it holds no gap.
  Codes Prepare(const LanePair<Lane>& pair, std::size_t m) const {
    return {hn::LoadU(d, pair.cycle.data() + m), hn::LoadU(d, pair.cycle_not_gap.data() + m)};
  }

  Row At(const LanePair<Lane>& pair, std::size_t i) const {
    const V code = hn::Set(d, LaneCode<Lane>(pair.a_code[i]));
    return {code, kGapRows ? hn::Set(d, pair.a_not_gap[i]) : code};
  }

  V Weigh(const Row& row, const Codes& codes) const {
    const V mismatch = kGapRows ? hn::And(codes.not_gap, row.not_gap) : codes.not_gap;
    return hn::IfThenElse(hn::Eq(codes.code, row.code), hn::Set(d, Lane{3}), mismatch);
  }

  D d;
};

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
  const std::size_t states = first.size() - 1;
  for (std::size_t l = 0; l < lanes; ++l) {
    const auto t = [&](std::size_t m) { return padded[1 + (m - 2 + q0 - 1 + l) % states]; };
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

template <typename Lane>
std::size_t LaneCount() {
  return hn::Lanes(hn::ScalableTag<Lane>());
}

// Sweeps every state in blocks of lanes of type Lane with the given
// weights.
template <class Weights, typename Lane>
void SweepStatesWith(const Weights& weights, const LanePair<Lane>& pair, const core::Sequence& first,
                     const core::Sequence& padded, SearchProgress* progress, const SweepEnds& ends) {
  const std::size_t n = first.size();
  const std::size_t states = n - 1;
  const std::size_t lanes = LaneCount<Lane>();
  LaneFrame<std::int32_t> state;
  for (std::size_t q0 = 1; q0 <= states; q0 += lanes) {
    const std::size_t count = std::min(lanes, states - q0 + 1);
    const std::size_t block = q0 - 1;
    StartState(first, padded, q0, lanes, state);
    SweepPositions<false>(weights, pair, block, lanes, 3, n, state);
    std::copy(state.e, state.e + count, ends.last_difference + block);  // E(n-1)
    SweepPositions<true>(weights, pair, block, lanes, n, n + 1, state);
    std::copy(state.pair, state.pair + count, ends.best_pair + block);
    std::copy(state.y1, state.y1 + count, ends.best_y1 + block);
    std::copy(state.y2, state.y2 + count, ends.best_y2 + block);
    std::copy(state.x2, state.x2 + count, ends.best_x2 + block);
    if (progress != nullptr) progress->WorkDone(q0 - 1 + count, n);
  }
}

// Sweeps every state in lanes of type Lane, with the weights `lookup`
// asks for.
template <typename Lane, WeightLookup kLookup>
void SweepStates(const core::Sequence& first, const core::Sequence& padded, SearchProgress* progress,
                 const SweepEnds& ends) {
  using D = hn::ScalableTag<Lane>;
  const D d;
  const std::size_t codes = CharacterCodes(first, padded).characters.size();
  const std::size_t tables = !kHasTableLookups || kLookup == WeightLookup::kComparison ? 0
                             : codes <= 16                                             ? 1
                             : codes <= 32                                             ? 2
                             : codes <= 64                                             ? 4
                                                                                       : 0;
  const LanePair<Lane> pair(first, padded, LaneCount<Lane>(), std::max<std::size_t>(tables, 1));
  if constexpr (kHasTableLookups) {
    switch (tables) {
      case 1:
        return SweepStatesWith(TableWeights<D, 1>{d}, pair, first, padded, progress, ends);
      case 2:
        return SweepStatesWith(TableWeights<D, 2>{d}, pair, first, padded, progress, ends);
      case 4:
        return SweepStatesWith(TableWeights<D, 4>{d}, pair, first, padded, progress, ends);
      default:
        break;
    }
  }
  SweepStatesWith(ComparedWeights<D, true>{d}, pair, first, padded, progress, ends);
}

}  // namespace

std::size_t NarrowLanes() { return LaneCount<std::int8_t>(); }

// Every sweep of this target: 8-, 16- and 32-bit lanes, with weights by
// table where the codes fit and by comparison.
std::span<const LaneSweep> Sweeps() {
  static constexpr LaneSweep kSweeps[] = {
#if HWY_TARGET != HWY_SCALAR
    {"8_tables", &SweepStates<std::int8_t, WeightLookup::kTables>},
    {"16_tables", &SweepStates<std::int16_t, WeightLookup::kTables>},
    {"32_tables", &SweepStates<std::int32_t, WeightLookup::kTables>},
#endif
    {"8_compare", &SweepStates<std::int8_t, WeightLookup::kComparison>},
    {"16_compare", &SweepStates<std::int16_t, WeightLookup::kComparison>},
    {"32_compare", &SweepStates<std::int32_t, WeightLookup::kComparison>},
  };
  return kSweeps;
}

void SweepProgram(const core::Sequence& first, const core::Sequence& padded, SearchProgress* progress,
                  const SweepEnds& ends) {
  SweepStates<std::int8_t, WeightLookup::kTables>(first, padded, progress, ends);
}

}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

namespace alignment::lane_search {
template <>
constexpr KernelCode CompiledCode<HWY_TARGET>() {
  return {&HWY_NAMESPACE::SweepProgram, &HWY_NAMESPACE::Sweeps, &HWY_NAMESPACE::NarrowLanes};
}
}  // namespace alignment::lane_search

#if HWY_ONCE
namespace alignment::lane_search {
namespace {

// Every instruction set that the kernel may be compiled for, the widest
// first, with what each needs of the processor and how it makes its lanes.
// The compiler's own target needs nothing the processor lacks.
struct KernelTarget {
  std::int64_t target;
  const char* name;
  Features needs;
  Lanes lanes;
};

constexpr Features kSse4 = kSsse3 | kSse41 | kSse42;
constexpr Features kAvx2Needs = kSse4 | kAvx | kAvx2;
constexpr Features kAvx512 = kAvx2Needs | kAvx512F | kAvx512Vl | kAvx512Dq | kAvx512Bw;

constexpr KernelTarget kKernelTargets[] = {
    {HWY_AVX3, "AVX-512", kAvx512, Lanes::kVector}, {HWY_AVX2, "AVX2", kAvx2Needs, Lanes::kVector},
    {HWY_SSE4, "SSE4", kSse4, Lanes::kVector},      {HWY_SSSE3, "SSSE3", kSsse3, Lanes::kVector},
    {HWY_NEON, "NEON", 0, Lanes::kVector},          {HWY_WASM, "WASM", 0, Lanes::kVector},
    {HWY_EMU128, "EMU128", 0, Lanes::kEmulated},    {HWY_SCALAR, "SCALAR", 0, Lanes::kOne},
};

constexpr std::int64_t ListedTargets() {
  std::int64_t listed = 0;
  for (const KernelTarget& entry : kKernelTargets) listed |= entry.target;
  return listed;
}
static_assert((HWY_TARGETS & ~ListedTargets()) == 0,
              "every compiled instruction set has an entry in kKernelTargets");

template <std::size_t... kIndex>
std::vector<LaneKernel> Compiled(std::index_sequence<kIndex...>) {
  const KernelCode code[] = {CompiledCode<kKernelTargets[kIndex].target>()...};
  std::vector<LaneKernel> kernels;
  for (std::size_t i = 0; i < std::size(kKernelTargets); ++i) {
    const KernelTarget& entry = kKernelTargets[i];
    if (code[i].sweep == nullptr) continue;
    kernels.push_back({entry.name, entry.target, entry.needs, entry.lanes, code[i].sweep, code[i].sweeps,
                       code[i].narrow_lanes});
  }
  return kernels;
}

}  // namespace

std::span<const LaneKernel> CompiledLaneKernels() {
  static const std::vector<LaneKernel> kernels =
      Compiled(std::make_index_sequence<std::size(kKernelTargets)>());
  return kernels;
}

}  // namespace alignment::lane_search
#endif  // HWY_ONCE
