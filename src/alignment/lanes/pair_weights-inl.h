// The weights of a position in lanes, for a pair laid out by
// pair_layout-inl.h: looked up in 16-entry tables, in permuted registers of
// 64 entries, or made by comparison of codes.

// Included once for each target by search_lanes_pair-inl.h.
#if defined(ALIGNMENT_LANES_PAIR_WEIGHTS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_LANES_PAIR_WEIGHTS_INL_H_
#undef ALIGNMENT_LANES_PAIR_WEIGHTS_INL_H_
#else
#define ALIGNMENT_LANES_PAIR_WEIGHTS_INL_H_
#endif

#include <cstddef>
#include <cstdint>

#include "alignment/lanes/pair_layout-inl.h"
#include "alignment/lanes/target_profile-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

// TableLookupBytesOr0, by the swizzle where the target has one.
template <class V>
HWY_INLINE V LookupBytesOr0(V table, V indices) {
#if ALIGNMENT_LANES_SWIZZLES
  return V{wasm_i8x16_swizzle(table.raw, indices.raw)};
#else
  return hn::TableLookupBytesOr0(table, indices);
#endif
}

// Weights looked up in `kTables` 16-entry tables per character of A; with
// kFolded, less a1 of that character (8-bit lanes only, where the byte
// looked up is the whole lane, sign and all); with kDifferences, also the
// differences of two characters' weights, folded.
template <class D, std::size_t kTables, bool kFolded = false, bool kDifferences = false>
struct TableWeights {
  using Lane = hn::TFromD<D>;
  using V = hn::Vec<D>;
  using DBytes = hn::Repartition<std::uint8_t, D>;
  static_assert(kTables == 1 || kTables == 2 || kTables == 4);
  static_assert(!kFolded || sizeof(Lane) == 1);
  static_assert(!kDifferences || kFolded);
  static constexpr bool kFoldsA1 = kFolded;
  static constexpr bool kByDifferences = kDifferences;
  static constexpr bool kByMatches = false;
  static constexpr bool kByLocalCodes = false;

  static constexpr bool kSplit = SplitsWindows(kTables);

  // A window of codes, split once for the three positions it serves: by
  // table (SplitsWindows), where a code outside a table looks up zero;
  // otherwise the code's low four bits and its higher bits that choose the
  // table.
  struct Codes {
    V index[kSplit ? kTables : 1];
    hn::Mask<D> bit4;
    hn::Mask<D> bit5;
  };
  struct Row {
    hn::Vec<DBytes> table[kTables];
  };

  // The window of R at m. The masks of the higher bits are made for every
  // number of tables, and the compiler drops them where no lookup reads
  // them (one table, or windows split by table).
  Codes Prepare(const LanePair<Lane>& pair, std::size_t m) const {
    const V codes = hn::LoadU(d, pair.cycle.data() + m);
    const auto bit4 = hn::TestBit(codes, hn::Set(d, Lane{16}));
    const auto bit5 = hn::TestBit(codes, hn::Set(d, Lane{32}));
    if constexpr (kSplit) {
      return SplitOf(pair.cycle_by_table.data() + m, pair.cycle.size(), bit4, bit5,
                     std::make_index_sequence<kTables>());
    } else {
      return {{kTables == 1 ? codes : hn::And(codes, hn::Set(d, LaneCode<Lane>(15)))}, bit4, bit5};
    }
  }
  template <std::size_t... kTable>
  Codes SplitOf(const Lane* window, std::size_t stride, hn::Mask<D> bit4, hn::Mask<D> bit5,
                std::index_sequence<kTable...>) const {
    return {{hn::LoadU(d, window + kTable * stride)...}, bit4, bit5};
  }

  Row At(const LanePair<Lane>& pair, std::size_t i) const { return OfCode(pair, pair.a_code[i]); }

  Row OfCode(const LanePair<Lane>& pair, std::size_t code) const {
    return Loaded(pair.tables.data() + code * kTables, std::make_index_sequence<kTables>());
  }

  // The weights of A(i - 1) less those of A(i).
  Row DifferenceAt(const LanePair<Lane>& pair, std::size_t i) const {
    return Loaded(pair.difference_tables.data() + pair.DifferenceIndex(i) * kTables,
                  std::make_index_sequence<kTables>());
  }

  // Built whole: a default-constructed register would be made outside the
  // target's instruction set on some compilers.
  template <std::size_t... kTable>
  static Row Loaded(const WeightTable* tables, std::index_sequence<kTable...>) {
    return {{hn::LoadDup128(DBytes(), tables[kTable].weights)...}};
  }

  V Weigh(const Row& row, const Codes& codes) const {
    const auto lookup = [&](std::size_t t) {
      return hn::BitCast(d, LookupBytesOr0(row.table[t], hn::BitCast(DBytes(), codes.index[kSplit ? t : 0])));
    };
    if constexpr (kTables == 1) {
      return lookup(0);
    } else if constexpr (kSplit) {
      return hn::Or(lookup(0), lookup(1));
    } else if constexpr (kTables == 2) {
      return hn::IfThenElse(codes.bit4, lookup(1), lookup(0));
    } else {
      return hn::IfThenElse(codes.bit5, hn::IfThenElse(codes.bit4, lookup(3), lookup(2)),
                            hn::IfThenElse(codes.bit4, lookup(1), lookup(0)));
    }
  }

  D d;
};

#if ALIGNMENT_LANES_BYTE_PERMUTES
// Weights looked up in `kRegisters` registers of 64 entries per character
// of A, by the code's low six bits and, with two registers, the seventh. In
// wider lanes only the low byte of each lane is looked up, the others being
// set to zero. kFolded as for TableWeights. Folded, they are swept by
// differences (SweepChunkByDifferences), two permutations a position where
// SweepChunk takes four, the differences made at each position from the two
// characters' registers, one subtraction a register: tables of them, one
// per pair of codes, would fill the first-level cache with whole registers.
template <class D, std::size_t kRegisters, bool kFolded = false>
struct PermutedWeights {
  using Lane = hn::TFromD<D>;
  using V = hn::Vec<D>;
  using DBytes = hn::Repartition<std::uint8_t, D>;
  static_assert(kRegisters == 1 || kRegisters == 2);
  static_assert(!kFolded || sizeof(Lane) == 1);
  static constexpr bool kFoldsA1 = kFolded;
  static constexpr bool kByDifferences = kFolded;
  static constexpr bool kByMatches = false;
  static constexpr bool kByLocalCodes = false;
  static constexpr std::size_t kTablesPerRegister = 64 / sizeof(WeightTable);
  static constexpr __mmask64 kLowBytes = sizeof(Lane) == 1   ? ~__mmask64{0}
                                         : sizeof(Lane) == 2 ? 0x5555555555555555
                                                             : 0x1111111111111111;

  struct Codes {
    V code;
  };
  struct Row {
    hn::Vec<DBytes> table[kRegisters];
  };

  Codes Prepare(const LanePair<Lane>& pair, std::size_t m) const {
    return {hn::LoadU(d, pair.cycle.data() + m)};
  }

  Row At(const LanePair<Lane>& pair, std::size_t i) const { return OfCode(pair, pair.a_code[i]); }

  Row OfCode(const LanePair<Lane>& pair, std::size_t code) const {
    const auto* const tables = pair.tables.data() + code * kRegisters * kTablesPerRegister;
    const DBytes d_bytes;
    if constexpr (kRegisters == 1) {
      return {{hn::LoadU(d_bytes, tables->weights)}};
    } else {
      return {{hn::LoadU(d_bytes, tables->weights), hn::LoadU(d_bytes, tables[kTablesPerRegister].weights)}};
    }
  }

  // The weights of A(i - 1) less those of A(i), made from their registers.
  Row DifferenceAt(const LanePair<Lane>& pair, std::size_t i) const {
    const Row before = At(pair, i - 1);
    const Row now = At(pair, i);
    if constexpr (kRegisters == 1) {
      return {{hn::Sub(before.table[0], now.table[0])}};
    } else {
      return {{hn::Sub(before.table[0], now.table[0]), hn::Sub(before.table[1], now.table[1])}};
    }
  }

  V Weigh(const Row& row, const Codes& codes) const {
    const __m512i index = codes.code.raw;
    __m512i weights;
    if constexpr (kRegisters == 1) {
      weights = sizeof(Lane) == 1 ? _mm512_permutexvar_epi8(index, row.table[0].raw)
                                  : _mm512_maskz_permutexvar_epi8(kLowBytes, index, row.table[0].raw);
    } else {
      weights = sizeof(Lane) == 1
                    ? _mm512_permutex2var_epi8(row.table[0].raw, index, row.table[1].raw)
                    : _mm512_maskz_permutex2var_epi8(kLowBytes, row.table[0].raw, index, row.table[1].raw);
    }
    return hn::BitCast(d, hn::Vec<DBytes>{weights});
  }

  D d;
};
#endif

// Weights by comparison: 3 for equal codes, else 1 where neither is a gap.
// Where no row of a chunk is a gap (kGapRows false), the mismatch weight is
// the window's alone, and the sweep takes the weights' differences from the
// matches alone (search_lanes_sweep-inl.h, SweepChunkByMatches).
template <class D, bool kGapRows>
struct ComparedWeights {
  using Lane = hn::TFromD<D>;
  using V = hn::Vec<D>;
  static constexpr bool kFoldsA1 = false;
  static constexpr bool kByDifferences = false;
  // Swept by the changes of matches where a chunk of A holds no gap.
  static constexpr bool kByMatches = true;
  static constexpr bool kByLocalCodes = false;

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
    const V code = pair.CodeAt(d, i);
    return {code, kGapRows ? pair.NotGapAt(d, i) : code};
  }

  Row OfCode(const LanePair<Lane>&, std::size_t code) const {
    const bool gap = code == 0;
    return {hn::Set(d, LaneCode<Lane>(static_cast<std::uint8_t>(code))),
            hn::Set(d, gap ? Lane{0} : static_cast<Lane>(-1))};
  }

  V Weigh(const Row& row, const Codes& codes) const {
    const V mismatch = kGapRows ? hn::And(codes.not_gap, row.not_gap) : codes.not_gap;
    const auto equal = hn::Eq(codes.code, row.code);
    if constexpr (!kBlendsBytes) {
      // No byte blend: a blend takes three operations, this two (a
      // mismatch weight is 0 or 1, and 3 | 1 = 3).
      return hn::Or(hn::And(hn::VecFromMask(d, equal), hn::Set(d, Lane{3})), mismatch);
    } else {
      return hn::IfThenElse(equal, hn::Set(d, Lane{3}), mismatch);
    }
  }

  D d;
};

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_LANES_PAIR_WEIGHTS_INL_H_
