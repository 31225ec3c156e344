// The pair laid out for the lane kernels, and the two ways of finding the
// weights of a position in lanes.
//
// A is FirstSequence, positions 1..n. Pass q starts from the state T: T(1)
// is the padded second sequence's first character, T(2..n) the rest of it
// turned q - 1 places to the left. So with R, the characters 2..n of the
// padded sequence repeated, T(m) = R[m - 2 + q - 1] for m >= 2: the lanes of
// a block of states q0, q0 + 1, ... read consecutive characters of R, and
// each window of R that one position loads serves every lane at once.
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

// Included once for each target by search_lanes_kernel.cpp.
#if defined(ALIGNMENT_SEARCH_LANES_PAIR_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_SEARCH_LANES_PAIR_INL_H_
#undef ALIGNMENT_SEARCH_LANES_PAIR_INL_H_
#else
#define ALIGNMENT_SEARCH_LANES_PAIR_INL_H_
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "alignment/character_codes.h"
#include "alignment/pair_score.h"
#include "hwy/highway.h"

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
  // Its windows reach up to `window_lanes` lanes past a block's first state.
  LanePair(const core::Sequence& first, const core::Sequence& padded, const CharacterCodes& codes,
           std::size_t window_lanes, std::size_t tables_per_code)
      : n(first.size()),
        a_code(n + 1),
        a1(n + 1),
        a_not_gap(n + 1),
        gaps_through(n + 1),
        cycle(2 * n + window_lanes),
        cycle_not_gap(cycle.size()) {
    // Long enough for the widest window of the last block.
    for (std::size_t m = 0, r = 1; m < cycle.size(); ++m, r = r + 1 < n ? r + 1 : 1) {
      const char c = padded[r];  // padded[1 + m % (n - 1)]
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

template <typename Lane>
std::size_t LaneCount() {
  return hn::Lanes(hn::ScalableTag<Lane>());
}

// Calls use(weights, pair) with the pair laid out for lanes of type Lane,
// its windows reaching `window_lanes` lanes past a block's first state, and
// the weights that `lookup` asks for and the pair's codes allow.
template <typename Lane, class Use>
void WithWeights(const core::Sequence& first, const core::Sequence& padded, WeightLookup lookup,
                 std::size_t window_lanes, Use&& use) {
  using D = hn::ScalableTag<Lane>;
  const D d;
  const CharacterCodes codes(first, padded);
  const std::size_t tables =
      !kHasTableLookups || lookup == WeightLookup::kComparison ? 0 : TablesPerCode(codes.characters.size());
  const LanePair<Lane> pair(first, padded, codes, window_lanes, std::max<std::size_t>(tables, 1));
  if constexpr (kHasTableLookups) {
    switch (tables) {
      case 1:
        return use(TableWeights<D, 1>{d}, pair);
      case 2:
        return use(TableWeights<D, 2>{d}, pair);
      case 4:
        return use(TableWeights<D, 4>{d}, pair);
      default:
        break;
    }
  }
  use(ComparedWeights<D, true>{d}, pair);
}
}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();
#endif  // ALIGNMENT_SEARCH_LANES_PAIR_INL_H_
