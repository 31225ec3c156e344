// The pair laid out for the lane kernels: the codes of A and of R, what a
// lookup or a comparison reads of them, and the weight tables of A's codes
// (search_lanes_pair-inl.h tells how the weights are found).

// Included once for each target by search_lanes_pair-inl.h.
#if defined(ALIGNMENT_LANES_PAIR_LAYOUT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_LANES_PAIR_LAYOUT_INL_H_
#undef ALIGNMENT_LANES_PAIR_LAYOUT_INL_H_
#else
#define ALIGNMENT_LANES_PAIR_LAYOUT_INL_H_
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "alignment/lanes/aligned_array.h"
#include "alignment/lanes/bit_words.h"
#include "alignment/lanes/character_codes.h"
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

// What a pair is laid out for (see WithWeights).
struct PairLayout {
  std::size_t window_lanes;     // its windows reach up to this many lanes past a block's first state
  std::size_t tables_per_code;  // 16-entry tables a code of A; 0 for none
  bool compares;                // laid out for comparison as well
  bool fold_a1;                 // each table of a code of A holds its weights less a1 of that code
  bool keeps_a1;                // a1 of each position
  bool differences;             // the tables of the differences between two codes' weights too
};

// The pair laid out for lanes of type Lane.
template <typename Lane>
struct LanePair {
  LanePair(const core::Sequence& first, const core::Sequence& padded, const CharacterCodes& codes,
           const PairLayout& layout)
      : n(first.size()),
        code_count(codes.characters.size()),
        a_code(n + 1),
        a1(layout.keeps_a1 ? n + 1 : 0),
        a_not_gap(layout.compares ? n + 1 : 0),
        a_gaps(layout.compares ? (n + 1) / kWordBits + 2 : 0),
        cycle(2 * n + layout.window_lanes),
        cycle_not_gap(layout.compares ? cycle.size() : 0),
        cycle_by_table(SplitsWindows(layout.tables_per_code) ? layout.tables_per_code * cycle.size() : 0),
        code_registers(FilledRegisters<Lane>(
            kLoadsFilledRegisters && layout.compares ? code_count : 0,
            [](std::size_t code) { return LaneCode<Lane>(static_cast<std::uint8_t>(code)); })),
        not_gap_registers(FilledRegisters<Lane>(kLoadsFilledRegisters && layout.compares ? 2 : 0,
                                                [](std::size_t not_gap) { return not_gap ? -1 : 0; })),
        a1_registers(FilledRegisters<Lane>(kLoadsFilledRegisters ? kA1Values : 0,
                                           [](std::size_t value) { return value; })) {
    LayOutCycle(padded, codes);
    LayOutFirst(first, padded, codes);
    if (layout.tables_per_code > 0) FillTables(padded, codes, layout);
  }

  // R's codes, long enough for the widest window of the last block.
  void LayOutCycle(const core::Sequence& padded, const CharacterCodes& codes) {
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
  }

  // A's codes, and what is kept of each position.
  void LayOutFirst(const core::Sequence& first, const core::Sequence& padded, const CharacterCodes& codes) {
    for (std::size_t i = 1; i <= n; ++i) {
      const char a = first[i - 1];
      a_code[i] = codes(a);
      if (!a1.empty()) a1[i] = static_cast<Lane>(RaisedPairScore(a, padded[0]));
      if (!a_not_gap.empty()) a_not_gap[i] = a != core::GapSymbol ? static_cast<Lane>(-1) : 0;
      if (!a_gaps.empty() && a == core::GapSymbol)
        a_gaps[i / kWordBits] |= std::uint64_t{1} << (i % kWordBits);
    }
  }

  // The weight tables of every code of A, and where asked for the tables of
  // their differences.
  void FillTables(const core::Sequence& padded, const CharacterCodes& codes, const PairLayout& layout) {
    const std::size_t tables_per_code = layout.tables_per_code;
    const auto weight = [&](std::size_t a, std::size_t b) {
      if (b >= code_count) return 0;
      const int bias = layout.fold_a1 ? RaisedPairScore(codes.characters[a], padded[0]) : 0;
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
    if (!layout.differences) return;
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
  // changed AVX-512's sweep's registers, slower (doc/performance.md).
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
  // sweep asks for every chunk of every block.
  bool GapAmong(std::size_t begin, std::size_t end) const { return AnyBitAmong(a_gaps.data(), begin, end); }
};

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_LANES_PAIR_LAYOUT_INL_H_
