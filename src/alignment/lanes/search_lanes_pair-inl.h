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
#include <type_traits>

#include "alignment/lanes/character_codes.h"
#include "alignment/lanes/local_code_weights-inl.h"
#include "alignment/lanes/local_codes-inl.h"
#include "alignment/lanes/pair_layout-inl.h"
#include "alignment/lanes/pair_weights-inl.h"
#include "alignment/lanes/target_profile-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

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
  const LanePair<Lane> pair(first, padded, codes,
                            {.window_lanes = window_lanes,
                             .tables_per_code = tables,
                             .compares = tables == 0 && !local_codes,
                             .fold_a1 = folded,
                             .keeps_a1 = kFoldA1 && !folded,
                             .differences = differences});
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
