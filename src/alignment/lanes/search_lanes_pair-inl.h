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
// and four such tables and a choice by the code's higher bits, or with two
// tables and no mask registers, an OR of lookups in windows split by table.
// The sweep in 8-bit lanes looks up, up to 32 codes, tables of the
// differences of two characters' weights as well (search_lanes_sweep-inl.h,
// SweepChunkByDifferences). With
// full-width byte permutations (AVX-512 VBMI), up to 64 and 128 codes from
// one or two registers of 64 entries, and the differences from two such
// characters' registers. The sweep in 8-bit lanes may instead give the
// characters codes of their own in each short stretch of A (LocalCodes), so
// that one table of 16 entries serves any alphabet. Otherwise, beyond the
// tables or where the target's choice (kFastest) or the caller says so, each
// weight is a comparison of codes and a blend with the mismatch weight, 1 or
// 0: the window's own, 1 where it holds no gap, in a chunk whose characters
// of A hold no gap, else that and A's.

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
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "alignment/lanes/aligned_array.h"
#include "alignment/lanes/character_codes.h"
#include "alignment/lanes/nibble_hash.h"
#include "alignment/lanes/target_profile-inl.h"
#include "alignment/model/pair_score.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

// One lane's byte tables are a register's 16-byte blocks (the target's
// choices are in target_profile-inl.h).
// The most codes whose weights this target can look up by table.
constexpr std::size_t kMostTableCodes = kHasBytePermutes ? 128 : 64;
// The most bytes of tables of differences (one per pair of codes) that a
// sweep takes: what stays in the first-level cache beside its other data.
constexpr std::size_t kMostDifferenceBytes = 32 * 1024;

// An index that a byte table lookup answers with zero.
constexpr std::uint8_t kNoEntry = 0x80;
// Whether a pair's windows are split by table for `tables_per_code` tables:
// the indices of each table in a window of its own, so that the OR of two
// lookups is the weight. Without mask registers a test and a blend of
// vectors cost more, and the sweep measured the split faster; with masks it
// was slower, and with four tables, whose windows take four loads, too.
constexpr bool SplitsWindows(std::size_t tables_per_code) {
  return tables_per_code == 2 && !kHasMaskRegisters;
}

// Lanes of type Lane in the target's widest register, the stride of the
// registers a sweep keeps in memory.
template <typename Lane>
constexpr std::size_t kRegisterLanes = HWY_MAX_BYTES / sizeof(Lane);

// `count` registers of lanes of type Lane, each holding value_of(r) in
// every lane of register r, at a stride of kRegisterLanes.
template <typename Lane, class ValueOf>
AlignedArray<Lane, HWY_MAX_BYTES> FilledRegisters(std::size_t count, ValueOf value_of) {
  AlignedArray<Lane, HWY_MAX_BYTES> registers(count * kRegisterLanes<Lane>);
  for (std::size_t r = 0; r < count; ++r) {
    std::fill_n(&registers[r * kRegisterLanes<Lane>], kRegisterLanes<Lane>, static_cast<Lane>(value_of(r)));
  }
  return registers;
}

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

// The 64 bits of the bit set `words` from bit `first` on, bit first % 64
// of word first / 64 the lowest: the two words they lie in shifted into one,
// without a branch, so the word after first's must exist.
inline std::uint64_t BitsFrom(const std::uint64_t* words, std::size_t first) {
  const std::size_t word = first / 64;
  const std::size_t bit = first % 64;
  // Shifted twice: a shift by the whole width, where bit is 0, is undefined.
  return (words[word] >> bit) | ((words[word + 1] << 1) << (63 - bit));
}

// The pair laid out for lanes of type Lane.
template <typename Lane>
struct LanePair {
  // Its windows reach up to `window_lanes` lanes past a block's first state.
  // With `compares`, laid out for comparison as well. With `fold_a1`, each
  // table of a code of A holds its weights less a1 of that code (see
  // WithWeights). With `keeps_a1`, a1 of each position. With `differences`,
  // the tables of the differences between two codes' weights too.
  LanePair(const core::Sequence& first, const core::Sequence& padded, const CharacterCodes& codes,
           std::size_t window_lanes, std::size_t tables_per_code, bool compares, bool fold_a1, bool keeps_a1,
           bool differences)
      : n(first.size()),
        code_count(codes.characters.size()),
        a_code(n + 1),
        a1(keeps_a1 ? n + 1 : 0),
        a_not_gap(compares ? n + 1 : 0),
        a_gaps(compares ? (n + 1) / kWordBits + 2 : 0),
        cycle(2 * n + window_lanes),
        cycle_not_gap(compares ? cycle.size() : 0),
        cycle_by_table(SplitsWindows(tables_per_code) ? tables_per_code * cycle.size() : 0),
        code_registers(FilledRegisters<Lane>(
            kLoadsFilledRegisters && compares ? code_count : 0,
            [](std::size_t code) { return LaneCode<Lane>(static_cast<std::uint8_t>(code)); })),
        not_gap_registers(FilledRegisters<Lane>(kLoadsFilledRegisters && compares ? 2 : 0,
                                                [](std::size_t not_gap) { return not_gap ? -1 : 0; })),
        a1_registers(FilledRegisters<Lane>(kLoadsFilledRegisters ? kA1Values : 0,
                                           [](std::size_t value) { return value; })) {
    // Long enough for the widest window of the last block.
    for (std::size_t m = 0, r = 1; m < cycle.size(); ++m, r = r + 1 < n ? r + 1 : 1) {
      const char c = padded[r];  // padded[1 + m % (n - 1)]
      cycle[m] = LaneCode<Lane>(codes(c));
      if (!cycle_not_gap.empty()) cycle_not_gap[m] = c != core::GapSymbol ? 1 : 0;
      for (std::size_t t = 0; t * cycle.size() < cycle_by_table.size(); ++t) {
        const std::size_t entry = codes(c) - 16 * t;  // wraps round below the table
        cycle_by_table[t * cycle.size() + m] =
            LaneCode<Lane>(entry < 16 ? static_cast<std::uint8_t>(entry) : kNoEntry);
      }
    }
    for (std::size_t i = 1; i <= n; ++i) {
      const char a = first[i - 1];
      a_code[i] = codes(a);
      if (!a1.empty()) a1[i] = static_cast<Lane>(RaisedPairScore(a, padded[0]));
      if (!a_not_gap.empty()) a_not_gap[i] = a != core::GapSymbol ? static_cast<Lane>(-1) : 0;
      if (!a_gaps.empty() && a == core::GapSymbol)
        a_gaps[i / kWordBits] |= std::uint64_t{1} << (i % kWordBits);
    }
    if (tables_per_code == 0) return;
    const auto weight = [&](std::size_t a, std::size_t b) {
      if (b >= code_count) return 0;
      const int bias = fold_a1 ? RaisedPairScore(codes.characters[a], padded[0]) : 0;
      return RaisedPairScore(codes.characters[a], codes.characters[b]) - bias;
    };
    const auto fill = [&](WeightTable* table, auto&& entry) {
      for (std::size_t b = 0; b < 16 * tables_per_code; ++b) {
        table[b / 16].weights[b % 16] = static_cast<std::uint8_t>(entry(b));
      }
    };
    tables = AlignedArray<WeightTable, HWY_MAX_BYTES>(code_count * tables_per_code);
    for (std::size_t a = 0; a < code_count; ++a) {
      fill(&tables[a * tables_per_code], [&](std::size_t b) { return weight(a, b); });
    }
    if (!differences) return;
    difference_tables.resize(code_count * code_count * tables_per_code);
    for (std::size_t before = 0; before < code_count; ++before) {
      for (std::size_t a = 0; a < code_count; ++a) {
        fill(&difference_tables[(before * code_count + a) * tables_per_code],
             [&](std::size_t b) { return weight(before, b) - weight(a, b); });
      }
    }
  }

  std::size_t n;
  std::size_t code_count;
  // Per position i (index 0 unused): the code of A(i), a1(i) raised where
  // kept, and, laid out for comparison, all ones where A(i) is no gap.
  std::vector<std::uint8_t> a_code;
  std::vector<Lane> a1;
  std::vector<Lane> a_not_gap;
  // Laid out for comparison, bit i % 64 of word i / 64 set where A(i) is a
  // gap, and a word past the last such bit.
  static constexpr std::size_t kWordBits = 64;
  std::vector<std::uint64_t> a_gaps;
  std::vector<Lane> cycle;          // the codes of R
  std::vector<Lane> cycle_not_gap;  // for comparison, 1 where R holds no gap
  // Where SplitsWindows, per table t from m = t * cycle.size() on: the
  // codes of R as entries of table t, kNoEntry where the code is in another
  // table.
  std::vector<Lane> cycle_by_table;
  // Per code of A, its tables: the raised weights against codes 0..15,
  // 16..31, ..., less a1 where folded.
  AlignedArray<WeightTable, HWY_MAX_BYTES> tables;  // a register's tables never cross a cache line
  // Per pair of codes of A, before and a at index before * code_count + a,
  // where asked for: the weights of `before` less those of a, as in
  // `tables`.
  std::vector<WeightTable> difference_tables;
  // Where kLoadsFilledRegisters, registers that each hold one value in
  // every lane (FilledRegisters): laid out for comparison, each code (as
  // LaneCode) at the code's register, and a_not_gap's two values, 0 at
  // register 0; each value of a1 at its own.
  static constexpr std::size_t kA1Values = 4;
  AlignedArray<Lane, HWY_MAX_BYTES> code_registers;
  AlignedArray<Lane, HWY_MAX_BYTES> not_gap_registers;
  AlignedArray<Lane, HWY_MAX_BYTES> a1_registers;

  // The code of A(i) in every lane, a_not_gap(i) (both laid out for
  // comparison), and a1(i). Inlined as the compiler sees fit: forced, they
  // left AVX-512's broadcasts the same but changed its sweep's registers,
  // 8 % slower.
  template <class D>
  hn::Vec<D> CodeAt(D d, std::size_t i) const {
    return Filled(d, code_registers, a_code[i], LaneCode<Lane>(a_code[i]));
  }
  template <class D>
  hn::Vec<D> NotGapAt(D d, std::size_t i) const {
    return Filled(d, not_gap_registers, a_not_gap[i] != 0, a_not_gap[i]);
  }
  template <class D>
  hn::Vec<D> A1At(D d, std::size_t i) const {
    return Filled(d, a1_registers, static_cast<std::size_t>(a1[i]), a1[i]);
  }
  // `value` in every lane: register r of `registers` where it is loaded.
  template <class D>
  static hn::Vec<D> Filled(D d, const AlignedArray<Lane, HWY_MAX_BYTES>& registers, std::size_t r,
                           Lane value) {
    if constexpr (kLoadsFilledRegisters) {
      return hn::Load(d, registers.data() + r * kRegisterLanes<Lane>);
    } else {
      return hn::Set(d, value);
    }
  }

  std::size_t DifferenceIndex(std::size_t i) const { return a_code[i - 1] * code_count + a_code[i]; }

  // Whether A holds a gap at one of the positions begin .. end - 1, which a
  // sweep asks for every chunk of every block. Up to a word's worth of
  // positions, the two words they lie in shifted into one, without a branch
  // on where the chunk starts (with the loop over the words, the sweep by
  // comparison in 8-bit lanes ran 2-7 % slower); longer, word by word.
  bool GapAmong(std::size_t begin, std::size_t end) const {
    if (end - begin <= kWordBits) return (BitsFrom(a_gaps.data(), begin) & LowBits(end - begin)) != 0;
    for (std::size_t i = begin; i < end;) {
      const std::size_t bit = i % kWordBits;
      const std::size_t count = std::min(kWordBits - bit, end - i);
      if ((a_gaps[i / kWordBits] & (LowBits(count) << bit)) != 0) return true;
      i += count;
    }
    return false;
  }
  // A word whose lowest `count` bits (up to all 64) are set.
  static std::uint64_t LowBits(std::size_t count) {
    return count == kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  }
};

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

// The characters of A given codes of their own in each stretch of A, for
// the sweep in 8-bit lanes beyond one table's codes
// (search_lanes_sweep-inl.h, SweepChunkByLocalCodes). A stretch of
// kStretchLength positions and the character before it hold at most 13
// characters that are no gap: each takes a local code from 2 on, the gap
// 1, a1's character (the padded sequence's first) 15, and every other
// code 0. A weight depends on nothing but whether the two characters are
// equal and whether they are gaps, so a character's weights against the
// local codes of R are those against its codes, and one set of 16-entry
// tables of local codes, of the weights and of the differences of every
// two, serves every stretch: a window of R recoded once a block by the
// stretch's tables is looked up as with one table.
//
// Up to kMostCodesByTables codes a stretch's tables give the local code of
// every code, one table for every 16 codes. Beyond, they are a hash and its
// check: the local code of c is h = low[c % 16] ^ high[c / 16] where
// check[h] is c, else 0 (NibbleHash). Where the search finds no hash in
// kMostHashSteps steps, the stretch is recoded by comparison with check's
// codes.
struct LocalCodes {
  static constexpr std::size_t kStretchLength = 12;
  // The sweep's first position, where the first stretch begins.
  static constexpr std::size_t kFirstPosition = 3;
  static constexpr std::uint8_t kOther = 0;
  static constexpr std::uint8_t kGap = 1;
  static constexpr std::uint8_t kFirstOwn = 2;
  static constexpr std::uint8_t kA1Character = 15;
  static constexpr std::size_t kMostCodesByTables = 64;
  // Within that many steps the search finds a hash for all but 3 % of
  // random stretches of 65 codes, 1 % of 101 or 128 and 0.2 % of 200.
  static constexpr std::size_t kMostHashSteps = 512;
  // The tables of a stretch with a hash.
  static constexpr std::size_t kLow = 0, kHigh = 1, kCheck = 2, kHashTables = 3;

  LocalCodes(const core::Sequence& first, const core::Sequence& padded, const CharacterCodes& codes)
      : by_hash(codes.characters.size() > kMostCodesByTables),
        tables_per_stretch(by_hash ? kHashTables : (codes.characters.size() + 15) / 16),
        pair_at(first.size() + 1),
        weights(16),
        differences(16 * 16) {
    const std::size_t n = first.size();
    const std::uint8_t a1_code = codes(padded[0]);
    for (const char c : codes.characters)
      a1_of_code.push_back(static_cast<std::int8_t>(RaisedPairScore(c, padded[0])));
    // The local code of each code in the stretch, kOther but for those of
    // `special`: the gap, a1's character and the codes of A's characters.
    std::vector<std::uint8_t> local(16 * (by_hash ? 16 : tables_per_stretch), kOther);
    std::uint8_t special[16];
    recode.reserve((n / kStretchLength + 1) * tables_per_stretch);
    for (std::size_t begin = kFirstPosition; begin <= n; begin += kStretchLength) {
      std::size_t count = 0;
      const auto give = [&](std::uint8_t code, std::uint8_t local_code) {
        local[code] = local_code;
        special[count++] = code;
      };
      give(0, kGap);
      if (a1_code != 0) give(a1_code, kA1Character);
      const std::size_t end = std::min(n + 1, begin + kStretchLength);
      std::uint8_t next_own = kFirstOwn;
      for (std::size_t i = begin - 1; i < end; ++i) {
        const std::uint8_t code = codes(first[i - 1]);
        if (local[code] == kOther) give(code, next_own++);
      }
      if (by_hash) {
        AddHash({special, count}, local);
      } else {
        for (std::size_t t = 0; t < tables_per_stretch; ++t)
          std::copy_n(&local[16 * t], 16, AddTables(1)->weights);
      }
      for (std::size_t i = begin; i < end; ++i) {
        pair_at[i] = static_cast<std::uint8_t>(16 * local[codes(first[i - 2])] + local[codes(first[i - 1])]);
      }
      for (std::size_t k = 0; k < count; ++k) local[special[k]] = kOther;
    }
    if (by_hash) hashed.push_back(0);
    FillWeights(a1_code != 0 ? kA1Character : kGap);
  }

  static std::size_t StretchOf(std::size_t i) { return (i - kFirstPosition) / kStretchLength; }
  static std::size_t StretchBegin(std::size_t stretch) { return kFirstPosition + stretch * kStretchLength; }

  // Whether stretch s is recoded by its hash (by_hash), not by comparison,
  // for the 64 stretches from `first` on: bit s - first.
  std::uint64_t HashedFrom(std::size_t first) const { return BitsFrom(hashed.data(), first); }

  // Whether the stretches' tables are hashes.
  bool by_hash;
  // Per stretch s, from s * tables_per_stretch on: the local codes of the
  // codes 0..15, 16..31, ...; or by hash, low, high and check.
  std::size_t tables_per_stretch;
  std::vector<WeightTable> recode;
  // By hash, bit s % 64 of word s / 64 set where stretch s has one, and a
  // word past the last such bit.
  std::vector<std::uint64_t> hashed;
  // Per position i >= 3: 16 times the local code of A(i - 1), plus that of
  // A(i), in i's stretch.
  std::vector<std::uint8_t> pair_at;
  // a1 of each code of the pair.
  std::vector<std::int8_t> a1_of_code;
  // Per local code a: its weights less a1 of a, against each local code.
  AlignedArray<WeightTable, HWY_MAX_BYTES> weights;
  // Per two local codes, before and a at 16 * before + a: the weights of
  // `before` less those of a, both folded.
  AlignedArray<WeightTable, HWY_MAX_BYTES> differences;

 private:
  // `count` tables more for the stretch being laid out, zeroed.
  WeightTable* AddTables(std::size_t count) {
    recode.resize(recode.size() + count);
    return &recode[recode.size() - count];
  }

  // The hash of the stretch whose codes `special` have the local codes that
  // `local` holds, those of A's characters then given the hash's; or where
  // there is none, the codes of its local codes alone. Check holds the
  // gap's code, 0, at every local code that no code has: the gap hashes to
  // kGap, so no code hashing there is the check's, and comparison takes
  // kGap last.
  void AddHash(std::span<const std::uint8_t> special, std::vector<std::uint8_t>& local) {
    LabelledCode labelled[16];
    for (std::size_t k = 0; k < special.size(); ++k) {
      const std::uint8_t code = special[k];
      const bool own = local[code] != kGap && local[code] != kA1Character;
      labelled[k] = {code, own ? LabelledCode::kAnyLabel : local[code]};
    }
    constexpr auto kOwnLabels = static_cast<std::uint16_t>((1u << kA1Character) - (1u << kFirstOwn));
    const std::optional<NibbleHash> hash =
        FindNibbleHash({labelled, special.size()}, kOwnLabels, kMostHashSteps);
    const std::size_t stretch = recode.size() / tables_per_stretch;
    if (stretch % 64 == 0) hashed.push_back(0);
    WeightTable* const tables = AddTables(kHashTables);
    if (hash) {
      hashed.back() |= std::uint64_t{1} << (stretch % 64);
      std::copy(hash->low.begin(), hash->low.end(), tables[kLow].weights);
      std::copy(hash->high.begin(), hash->high.end(), tables[kHigh].weights);
      for (const std::uint8_t code : special) local[code] = hash->Of(code);
    }
    for (const std::uint8_t code : special) tables[kCheck].weights[local[code]] = code;
  }

  // As RaisedPairScore, of local codes; a1 of a character is its weight
  // against a1's character, 15, or against the gap where that is one.
  void FillWeights(std::size_t a1_local) {
    const auto weight = [](std::size_t a, std::size_t r) {
      return a == r ? 3 : (a == kGap || r == kGap ? 0 : 1);
    };
    const auto folded = [&](std::size_t a, std::size_t r) { return weight(a, r) - weight(a, a1_local); };
    for (std::size_t a = 0; a < 16; ++a) {
      for (std::size_t r = 0; r < 16; ++r) {
        weights[a].weights[r] = static_cast<std::uint8_t>(folded(a, r));
        for (std::size_t before = 0; before < 16; ++before) {
          differences[16 * before + a].weights[r] =
              static_cast<std::uint8_t>(folded(before, r) - folded(a, r));
        }
      }
    }
  }
};

// Weights by codes local to stretches of A (LocalCodes), in 8-bit lanes, a1
// folded in. Prepare, At, OfCode and Weigh compare the codes of the whole
// pair, for the weights that a block takes once (a2 of each code); the
// sweep takes the rest by local codes.
template <class D>
struct LocalCodeWeights {
  using Lane = hn::TFromD<D>;
  using V = hn::Vec<D>;
  using DBytes = hn::Repartition<std::uint8_t, D>;
  static_assert(sizeof(Lane) == 1);
  static constexpr bool kFoldsA1 = true;
  static constexpr bool kByDifferences = false;
  static constexpr bool kByMatches = false;
  static constexpr bool kByLocalCodes = true;

  struct Codes {
    V code;
  };
  struct Row {
    V code;
    V a1;
  };

  Codes Prepare(const LanePair<Lane>& pair, std::size_t m) const {
    return {hn::LoadU(d, pair.cycle.data() + m)};
  }
  Row At(const LanePair<Lane>& pair, std::size_t i) const { return OfCode(pair, pair.a_code[i]); }
  Row OfCode(const LanePair<Lane>&, std::size_t code) const {
    return {hn::Set(d, static_cast<Lane>(code)), hn::Set(d, static_cast<Lane>(local->a1_of_code[code]))};
  }
  V Weigh(const Row& row, const Codes& codes) const {
    const V zero = hn::Zero(d);
    const V mismatch =
        hn::IfThenElseZero(hn::And(hn::Ne(codes.code, zero), hn::Ne(row.code, zero)), hn::Set(d, Lane{1}));
    return hn::Sub(hn::IfThenElse(hn::Eq(codes.code, row.code), hn::Set(d, Lane{3}), mismatch), row.a1);
  }

  // Lanes of the windows of one stretch: two registers, from R at two
  // positions before the stretch's first on.
  static constexpr std::size_t kStretchLanes = 2 * kRegisterLanes<Lane>;
  // Stretches recoded at once, ahead of the chunks that read them, by one
  // loop for their number of tables.
  static constexpr std::size_t kStretchesRecodedAtOnce = 48;

  // The windows of `count` stretches from `stretch` on, in their local
  // codes, for the block whose lanes start at R[block]: those of each next
  // stretch kStretchLanes further on. Inlined, with the recoding out of
  // line: a call at every stretch made the sweep keep its registers in
  // memory around it.
  HWY_INLINE const Lane* WindowsOf(const LanePair<Lane>& pair, std::size_t block, std::size_t stretch,
                                   std::size_t count) const {
    // A stretch before the first recoded wraps round to past the last.
    if (block != recoded_block || stretch - first_recoded + count > recoded_count) {
      RecodeFrom(pair, block, stretch);
    }
    return recoded.data() + (stretch - first_recoded) * kStretchLanes;
  }

  // Recodes the windows of the block's stretches from `stretch` on.
  HWY_NOINLINE void RecodeFrom(const LanePair<Lane>& pair, std::size_t block, std::size_t stretch) const {
    const std::size_t stretches = LocalCodes::StretchOf(pair.n) + 1;
    recoded_block = block;
    first_recoded = stretch;
    const std::size_t end = stretch + std::min(kStretchesRecodedAtOnce, stretches - stretch);
    recoded_count = end - stretch;
    // Read and written through pointers and values of their own: the stores
    // of the recoded windows, which may alias anything, would otherwise have
    // them loaded anew for every stretch.
    const Lane* const cycle = pair.cycle.data();
    const WeightTable* const recode = local->recode.data();
    Lane* const out = recoded.data();
    const auto recode_all = [&](auto recode_stretch) {
      for (std::size_t s = stretch; s < end; ++s) {
        recode_stretch(s, cycle + block + LocalCodes::StretchBegin(s) - 2,
                       out + (s - stretch) * kStretchLanes);
      }
    };
    const auto by_tables = [&](auto tables) {
      constexpr std::size_t kTables = decltype(tables)::value;
      recode_all([&](std::size_t s, const Lane* windows, Lane* recoded_windows) {
        StoreRecoded(windows, recoded_windows,
                     [&](hn::Vec<DBytes> codes) { return ByTables<kTables>(recode + s * kTables, codes); });
      });
    };
    if (local->by_hash) {
      static_assert(kStretchesRecodedAtOnce <= 64);
      const std::uint64_t hashed = local->HashedFrom(stretch);
      recode_all([&](std::size_t s, const Lane* windows, Lane* recoded_windows) {
        const WeightTable* tables = recode + s * LocalCodes::kHashTables;
        if (((hashed >> (s - stretch)) & 1) != 0) {
          StoreRecoded(windows, recoded_windows,
                       [&](hn::Vec<DBytes> codes) { return ByHash(tables, codes); });
        } else {
          StoreRecoded(windows, recoded_windows,
                       [&](hn::Vec<DBytes> codes) { return ByComparison(tables, codes); });
        }
      });
    } else if (local->tables_per_stretch == 2) {
      by_tables(std::integral_constant<std::size_t, 2>());
    } else if (local->tables_per_stretch == 3) {
      by_tables(std::integral_constant<std::size_t, 3>());
    } else {
      by_tables(std::integral_constant<std::size_t, 4>());
    }
  }

  // Stores into `out` two registers of local codes, recode(codes) of the
  // codes of R in `windows`.
  template <class Recode>
  void StoreRecoded(const Lane* windows, Lane* out, Recode recode) const {
    const DBytes d_bytes;
    const auto low = recode(hn::BitCast(d_bytes, hn::LoadU(d, windows)));
    const auto high = recode(hn::BitCast(d_bytes, hn::LoadU(d, windows + hn::Lanes(d))));
    hn::Store(hn::BitCast(d, low), d, out);
    hn::Store(hn::BitCast(d, high), d, out + hn::Lanes(d));
  }

  // The local codes of `codes` by a stretch's kTables tables, of codes 0..15,
  // 16..31, ...
  template <std::size_t kTables>
  static hn::Vec<DBytes> ByTables(const WeightTable* tables, hn::Vec<DBytes> codes) {
    const DBytes d_bytes;
    auto local = hn::Zero(d_bytes);
    for (std::size_t t = 0; t < kTables; ++t) {
      const auto table = hn::LoadDup128(d_bytes, tables[t].weights);
      local = hn::Or(local, LookupBytesOr0(table, IndexInTable(d_bytes, codes, t, t + 1 == kTables)));
    }
    return local;
  }
  // By a stretch's hash (every hash below 16, so any lookup reads it).
  static hn::Vec<DBytes> ByHash(const WeightTable* tables, hn::Vec<DBytes> codes) {
    const DBytes d_bytes;
    const auto table = [&](std::size_t t) { return hn::LoadDup128(d_bytes, tables[t].weights); };
#if ALIGNMENT_LANES_BYTE_PERMUTES
    // A permutation of a table repeated in every 16 bytes reads an index's
    // low four bits alone, so neither half of a code needs masking: its
    // high half is shifted down within 16-bit lanes.
    const auto look = [&](std::size_t t, hn::Vec<DBytes> index) {
      return hn::Vec<DBytes>{_mm512_permutexvar_epi8(index.raw, table(t).raw)};
    };
    const hn::Repartition<std::uint16_t, DBytes> d_words;
    const auto high_bits = hn::BitCast(d_bytes, hn::ShiftRight<4>(hn::BitCast(d_words, codes)));
    const auto hashed = hn::Xor(look(LocalCodes::kLow, codes), look(LocalCodes::kHigh, high_bits));
#else
    const auto low_bits = hn::And(codes, hn::Set(d_bytes, std::uint8_t{15}));
    const auto hashed = hn::Xor(LookupBytesOr0(table(LocalCodes::kLow), low_bits),
                                LookupBytesOr0(table(LocalCodes::kHigh), hn::ShiftRight<4>(codes)));
#endif
    return hn::IfThenElseZero(hn::Eq(LookupBytesOr0(table(LocalCodes::kCheck), hashed), codes), hashed);
  }
  // By comparison with the code of each local code, the gap's last.
  static hn::Vec<DBytes> ByComparison(const WeightTable* tables, hn::Vec<DBytes> codes) {
    const DBytes d_bytes;
    const std::uint8_t* check = tables[LocalCodes::kCheck].weights;
    auto local = hn::Zero(d_bytes);
    for (std::uint8_t l = 15; l >= LocalCodes::kGap; --l) {
      local = hn::IfThenElse(hn::Eq(codes, hn::Set(d_bytes, check[l])), hn::Set(d_bytes, l), local);
    }
    return local;
  }
  // The index into table t, of codes 16t .. 16t + 15, of each code: its
  // place there, or one that looks up zero where the code is in another.
  static hn::Vec<DBytes> IndexInTable(DBytes d_bytes, hn::Vec<DBytes> codes, std::size_t t, bool last) {
    const auto in_table = hn::Sub(codes, hn::Set(d_bytes, static_cast<std::uint8_t>(16 * t)));
    // Where a lookup reads the low bits alone: below the table the
    // difference wraps round to 0xc0 or more, and above it 0x70 more reach
    // 0x80; in the last table nothing is above it.
    if (!kLookupsReadLowBits || last) return in_table;
    return t == 0 ? hn::Add(codes, hn::Set(d_bytes, std::uint8_t{0x70}))
                  : hn::SaturatedAdd(in_table, hn::Set(d_bytes, std::uint8_t{0x70}));
  }

  // A(i)'s weights, and those of A(i - 1) less those of A(i), by local codes.
  hn::Vec<DBytes> LocalWeightsAt(std::size_t i) const {
    return hn::LoadDup128(DBytes(), local->weights[local->pair_at[i] % 16].weights);
  }
  hn::Vec<DBytes> LocalDifferenceAt(std::size_t i) const {
    return hn::LoadDup128(DBytes(), local->differences[local->pair_at[i]].weights);
  }
  V Look(hn::Vec<DBytes> row, V local_codes) const {
    return hn::BitCast(d, LookupBytesOr0(row, hn::BitCast(DBytes(), local_codes)));
  }

  D d;
  const LocalCodes* local;
  // The stretches whose windows are recoded, for the block at recoded_block.
  mutable AlignedArray<Lane, HWY_MAX_BYTES> recoded{kStretchesRecodedAtOnce * kStretchLanes};
  mutable std::size_t recoded_block = SIZE_MAX;
  mutable std::size_t first_recoded = 0;
  mutable std::size_t recoded_count = 0;
};

template <typename Lane>
std::size_t LaneCount() {
  return hn::Lanes(hn::ScalableTag<Lane>());
}

// How many 16-entry tables a character of A has for `codes` codes with
// `lookup`; 0 when the weights are found by comparison.
inline std::size_t TablesPerCode(std::size_t codes, WeightLookup lookup) {
  if (!kHasTableLookups || lookup == WeightLookup::kComparison) return 0;
  if (lookup == WeightLookup::kLocalCodes) return codes <= 16 ? 1 : 0;
  const std::size_t most = lookup == WeightLookup::kFastest ? kProfile.most_codes_by_table : kMostTableCodes;
  if (codes > std::min(most, kMostTableCodes)) return 0;
  if (codes <= 16) return 1;
  if (kHasBytePermutes) return codes <= 64 ? 4 : 8;
  return codes <= 32 ? 2 : 4;
}

// Whether the sweep in 8-bit lanes of a pair of `codes` codes with `lookup`
// takes codes local to stretches of A (LocalCodes), rather than tables or
// comparison: beyond one table, where asked for or where the target's
// choice says so.
inline bool TakesLocalCodes(std::size_t codes, WeightLookup lookup) {
  if (!kHasTableLookups || codes <= 16) return false;
  return lookup == WeightLookup::kLocalCodes ||
         (lookup == WeightLookup::kFastest && codes >= kProfile.fewest_codes_by_local);
}

// Whether a pair of `codes` codes with `tables` tables a code, a1 folded
// into them or not, also takes tables of differences: only 16-entry tables
// with a1 folded have them (a permuted register of 64 entries has none),
// and only while all of them fit in kMostDifferenceBytes.
inline bool TakesDifferenceTables(std::size_t codes, std::size_t tables, bool folded) {
  const bool sixteen_entries = tables == 1 || !kHasBytePermutes;
  return folded && tables > 0 && sixteen_entries &&
         codes * codes * tables * sizeof(WeightTable) <= kMostDifferenceBytes;
}

// Calls use(weights, pair) with the pair laid out for lanes of type Lane,
// its windows reaching `window_lanes` lanes past a block's first state, and
// the weights that `lookup` asks for and the pair's codes allow. With
// kFoldA1, tables in 8-bit lanes hold the weights less a1, which leaves out
// a1 and two additions a position (search_lanes_sweep-inl.h): faster on
// every target and way of looking up that the benchmark measured
// (doc/performance.md). Wider lanes would read a negative weight's byte as
// positive. Without kFoldA1 (the bound, whose sums take no a1) the pair
// keeps no a1.
template <typename Lane, bool kFoldA1 = false, class Use>
void WithWeights(const core::Sequence& first, const core::Sequence& padded, WeightLookup lookup,
                 std::size_t window_lanes, Use&& use) {
  using D = hn::ScalableTag<Lane>;
  const D d;
  constexpr bool kFold = kFoldA1 && sizeof(Lane) == 1;
  const CharacterCodes codes(first, padded);
  const std::size_t code_count = codes.characters.size();
  const bool local_codes = kFold && TakesLocalCodes(code_count, lookup);
  const std::size_t tables = local_codes ? 0 : TablesPerCode(code_count, lookup);
  const bool differences = TakesDifferenceTables(code_count, tables, kFold);
  const bool folded = kFold && (tables > 0 || local_codes);
  const LanePair<Lane> pair(first, padded, codes, window_lanes, tables, tables == 0 && !local_codes, folded,
                            kFoldA1 && !folded, differences);
  if constexpr (kHasTableLookups && kFold) {
    if (local_codes) {
      const LocalCodes local(first, padded, codes);
      return use(LocalCodeWeights<D>{d, &local}, pair);
    }
  }
  if constexpr (kHasTableLookups) {
    const auto by_table = [&](auto with_differences) {
      constexpr bool kDifferences = kFold && decltype(with_differences)::value;
      switch (tables) {
        case 1:
          return use(TableWeights<D, 1, kFold, kDifferences>{d}, pair);
#if ALIGNMENT_LANES_BYTE_PERMUTES
        case 4:
          return use(PermutedWeights<D, 1, kFold>{d}, pair);
        case 8:
          return use(PermutedWeights<D, 2, kFold>{d}, pair);
#else
        case 2:
          return use(TableWeights<D, 2, kFold, kDifferences>{d}, pair);
        case 4:
          return use(TableWeights<D, 4, kFold, kDifferences>{d}, pair);
#endif
      }
    };
    if (differences) return by_table(std::true_type{});
    if (tables > 0) return by_table(std::false_type{});
  }
  use(ComparedWeights<D, true>{d}, pair);
}
}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();
#endif  // ALIGNMENT_SEARCH_LANES_PAIR_INL_H_
