// The states' bounds of state_bound.h side by side in SIMD lanes: state q in
// a lane, as in the sweep, so that each position's window of R serves every
// lane at once (search_lanes_pair-inl.h).
//
// Position i of state q weighs G_q(i), the weight the sweep calls D0; the
// lanes of a vector sum it over a block of kBoundBlockLength positions. The
// block sums of states q + 1 and q + 2 are the same sums one and two lanes
// further on, so a group of vectors of states is summed with one vector
// more, which is the next group's first (SharedSums), and each block's
// staircase takes its three levels from the group's sums at offsets 0, 1
// and 2. Raised weights are at most 3, so a block of 85 positions sums to
// at most 255: 8-bit lanes hold the sums unsigned, and the staircase runs
// in 32-bit lanes, a step a block, four blocks' steps in one pass. Where R
// takes four codes but for a few characters, a lookup serves two positions,
// or three with VBMI (GroupedLayout); beyond 16 codes, a block's matches
// are counted (MatchCountLayout).

// Included once for each target by search_lanes_kernel.cpp.
#if defined(ALIGNMENT_SEARCH_LANES_BOUND_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_SEARCH_LANES_BOUND_INL_H_
#undef ALIGNMENT_SEARCH_LANES_BOUND_INL_H_
#else
#define ALIGNMENT_SEARCH_LANES_BOUND_INL_H_
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "alignment/lanes/aligned_array.h"
#include "alignment/lanes/bit_words.h"
#include "alignment/lanes/character_codes.h"
#include "alignment/lanes/search_lanes.h"
#include "alignment/lanes/search_lanes_pair-inl.h"
#include "alignment/model/pair_score.h"
#include "alignment/model/state_bound.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

static_assert(3 * kBoundBlockLength <= 255, "a block's sum fits an unsigned byte");

// Vectors of states bounded together: each position's table serves them
// all, and the one vector more that their last needs costs an eighth.
constexpr std::size_t kBoundGroup = 8;

// Blocks whose sums a group's staircases climb in one pass over them: the
// running values stay in registers from one block to the next, and their
// loads and stores, half of a block's step, come once for four blocks.
constexpr std::size_t kBlocksClimbedTogether = 4;

// The running values of a group's staircases, and the sums of its states'
// own diagonals, one lane a state.
struct BoundFrame {
  static constexpr std::size_t kLanes = kBoundGroup * HWY_MAX_BYTES;
  alignas(HWY_MAX_BYTES) std::int32_t level0[kLanes];
  alignas(HWY_MAX_BYTES) std::int32_t level1[kLanes];
  alignas(HWY_MAX_BYTES) std::int32_t level2[kLanes];
  alignas(HWY_MAX_BYTES) std::int32_t diagonal[kLanes];
  // The sums of the blocks climbed together, for the group's vectors and
  // those after them, a block a row.
  alignas(HWY_MAX_BYTES) std::uint8_t
      block_sums[kBlocksClimbedTogether][(kBoundGroup + kBoundReach) * HWY_MAX_BYTES];
};

// The vectors of block sums a group keeps: its own and those after them
// that it reaches.
constexpr std::size_t kBoundVectors = kBoundGroup + kBoundReach;

// A group's sums of G over a block, in 8-bit lanes, one register each:
// held as an array indexed in a loop, GCC kept AVX2's in memory, loaded and
// stored at every position; indexed by constants, every compiler keeps them
// in registers.
struct BlockSums {
  using D = hn::ScalableTag<std::int8_t>;
  using V = hn::Vec<D>;
  using Vectors = std::make_index_sequence<kBoundVectors>;

  // Built whole: a default-constructed register would be made outside the
  // target's instruction set on some compilers.
  static BlockSums Zero() { return ZeroOf(Vectors()); }
  template <std::size_t... kVector>
  static BlockSums ZeroOf(std::index_sequence<kVector...>) {
    return {{((void)kVector, hn::Zero(D()))...}};
  }

  // Adds weigh(offset) to the sums of each vector from kFirst on, offset
  // being the lanes from the group's first state to the vector's.
  template <std::size_t kFirst = 0, class Weigh>
  HWY_INLINE void Add(const Weigh& weigh) {
    AddOf<kFirst>(weigh, std::make_index_sequence<kBoundVectors - kFirst>());
  }
  template <std::size_t kFirst, class Weigh, std::size_t... kVector>
  HWY_INLINE void AddOf(const Weigh& weigh, std::index_sequence<kVector...>) {
    const std::size_t lanes = hn::Lanes(D());
    ((sums[kFirst + kVector] = hn::Add(sums[kFirst + kVector], weigh((kFirst + kVector) * lanes))), ...);
  }

  HWY_INLINE void Store(std::uint8_t* block_sums) const { StoreOf(block_sums, Vectors()); }
  template <std::size_t... kVector>
  HWY_INLINE void StoreOf(std::uint8_t* block_sums, std::index_sequence<kVector...>) const {
    const D d;
    auto* const out = reinterpret_cast<std::int8_t*>(block_sums);
    (hn::Store(sums[kVector], d, out + kVector * hn::Lanes(d)), ...);
  }

  std::array<V, kBoundVectors> sums;
};

// Sums G over positions begin .. end - 1 for the group's states from q0 on
// and the vectors after them that it reaches, from vector kFirstVector on
// (the first one left at 0), into `block_sums`.
template <std::size_t kFirstVector, class Weights>
HWY_INLINE void SumBlock(const Weights& weights, const LanePair<std::int8_t>& pair, std::size_t q0,
                         std::size_t begin, std::size_t end, std::uint8_t* block_sums) {
  BlockSums sums = BlockSums::Zero();
  // Invariant at the head of the loop: the sums of vector g hold, in its
  // lanes, the sums of G over begin .. i - 1 of states q0 + g * lanes onwards.
  for (std::size_t i = begin; i < end; ++i) {
    const auto row = weights.At(pair, i);
    // G_q(i) reads R at i + q - 3.
    const std::size_t window = q0 - 1 + i - 2;
    sums.template Add<kFirstVector>(
        [&](std::size_t offset) { return weights.Weigh(row, weights.Prepare(pair, window + offset)); });
  }
  sums.Store(block_sums);
}

// Several positions a lookup, where R's characters take at most four codes
// but for a few, its exceptions (the gaps that pad the second sequence, a
// rare character): the codes of kPositions neighbouring characters of R make
// one index, and the table of the characters of A at positions i, i + 1, ...
// holds the sums of their weights. Two positions index a table of 16 bytes;
// with full-width byte permutations (VBMI) three index one of 64. An
// exception reads as R's first code, so a block whose windows reach one is
// summed by SumBlockByCodes instead, a position a lookup of R's own codes:
// the alphabet of the pair, not its last few positions, chooses the layout.
template <std::size_t kPositions>
class GroupedLayout {
 public:
  static constexpr std::size_t kCodes = 4;
  static constexpr std::size_t kEntries = kPositions == 2 ? 16 : 64;
  static_assert(kPositions == 2 || (kPositions == 3 && kHasBytePermutes));
  // The most codes of the pair: a position's table, of kPositions codes of
  // A, is numbered in a byte, and R's own codes index a table of 16.
  static constexpr std::size_t kMostPairCodes = kPositions == 2 ? 15 : 5;

  // The layout of the pair, its windows reaching up to `window_lanes` lanes
  // past a block's first state; none where it does not pay: where blocks
  // that reach an exception, each run of them reaching about a block and its
  // windows more, would be as many as the blocks.
  static std::optional<GroupedLayout> For(const core::Sequence& first, const core::Sequence& padded,
                                          const CharacterCodes& codes, std::size_t window_lanes) {
    const std::size_t code_count = codes.characters.size();
    if (code_count > kMostPairCodes) return std::nullopt;
    // R's characters are padded[1..n - 1]: its four most frequent codes.
    std::vector<std::uint8_t> r_codes(padded.size() - 1);
    for (std::size_t r = 1; r < padded.size(); ++r) r_codes[r - 1] = codes(padded[r]);
    std::vector<std::size_t> counts(code_count);
    for (const std::uint8_t code : r_codes) ++counts[code];
    std::vector<std::uint8_t> by_count(code_count);
    for (std::size_t c = 0; c < code_count; ++c) by_count[c] = static_cast<std::uint8_t>(c);
    // Not stable_sort, which does without its buffer where none can be had
    // and so hides a shortage of memory that the program reports.
    std::sort(by_count.begin(), by_count.end(), [&](std::uint8_t a, std::uint8_t b) {
      return counts[a] != counts[b] ? counts[a] > counts[b] : a < b;
    });
    std::array<std::uint8_t, 256> r_code{};
    r_code.fill(kException);
    for (std::size_t c = 0; c < std::min(kCodes, code_count); ++c)
      r_code[by_count[c]] = static_cast<std::uint8_t>(c);
    std::size_t exceptions = 0;
    std::size_t runs = 0;
    for (std::size_t r = 0; r < r_codes.size(); ++r) {
      const bool exception = r_code[r_codes[r]] == kException;
      const bool after_one = r_code[r_codes[r > 0 ? r - 1 : r_codes.size() - 1]] == kException;
      exceptions += exception ? 1 : 0;
      runs += exception && !after_one ? 1 : 0;
    }
    if (exceptions > 0 && runs * (window_lanes + kBoundBlockLength) + exceptions >= r_codes.size()) {
      return std::nullopt;
    }
    return GroupedLayout(first, r_codes, codes, r_code, by_count, window_lanes, exceptions > 0);
  }

  // Whether R holds an exception.
  bool HasExceptions() const { return has_exceptions_; }

  // Whether the windows of the block of positions begin .. end - 1 of the
  // group from state q0 on reach an exception.
  bool ReachesException(std::size_t q0, std::size_t begin, std::size_t end) const {
    // Position i of the state `offset` lanes on weighs R at
    // q0 - 1 + i - 2 + offset (the cycle's index there reads the next
    // characters of R for the next positions); every vector's sums are read,
    // the last's by the next group (SharedSums).
    const std::size_t last_offset = kBoundVectors * LaneCount<std::int8_t>() - 1;
    const std::size_t first_read = q0 - 1 + begin - 2;
    const std::size_t end_read = q0 - 1 + (end - 1) - 2 + last_offset + 1;
    // Most blocks reach none: a look at which words of the set hold one
    // first, for the few dozen bits of a word's worth of words.
    const std::size_t end_word = (end_read - 1) / kWordBits + 1;
    if (!AnyBitAmong(words_with_exceptions_.data(), first_read / kWordBits, end_word)) return false;
    return AnyBitAmong(exceptions_.data(), first_read, end_read);
  }

  // Sums G over positions begin .. end - 1 for the group's states from q0 on
  // and the vectors after them, from vector kFirstVector on (the first one
  // left at 0), kPositions positions a lookup; the block's windows reach no
  // exception.
  template <std::size_t kFirstVector>
  HWY_INLINE void SumBlock(std::size_t q0, std::size_t begin, std::size_t end,
                           std::uint8_t* block_sums) const {
    BlockSums sums = BlockSums::Zero();
    const auto add = [&](std::size_t i, std::uint8_t table_index) {
      const std::uint8_t* const table = tables_.data() + table_index * kEntries;
      AddLookups<kEntries, kFirstVector>(sums, indices_.data(), second_copy_, q0 - 3 + i, table);
    };
    // The positions short of a whole number of lookups first: after the
    // loop, the compilers kept a second copy of the sums and moved each into
    // place at every step (and AVX2's ran out of registers).
    std::size_t i = begin;
    const std::size_t short_of = (end - begin) % kPositions;
    if (short_of != 0) {
      add(i, rows_[short_of - 1][i]);
      i += short_of;
    }
    // Invariant at the head of the loop: the sums of vector g hold the sums
    // of G over begin .. i - 1 of states q0 + g * lanes onwards.
    for (; i < end; i += kPositions) add(i, rows_[kPositions - 1][i]);
    sums.Store(block_sums);
  }

  // As SumBlock, a position a lookup of R's own codes, exceptions and all:
  // for the blocks whose windows reach an exception.
  template <std::size_t kFirstVector>
  HWY_INLINE void SumBlockByCodes(std::size_t q0, std::size_t begin, std::size_t end,
                                  std::uint8_t* block_sums) const {
    BlockSums sums = BlockSums::Zero();
    // Invariant at the head of the loop: the sums of vector g hold the sums
    // of G over begin .. i - 1 of states q0 + g * lanes onwards.
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint8_t* const table =
          code_tables_.data() + (rows_[0][i] - first_single_table_) * kCodeEntries;
      AddLookups<kCodeEntries, kFirstVector>(sums, codes_.data(), 0, q0 - 3 + i, table);
    }
    sums.Store(block_sums);
  }

 private:
  static constexpr std::uint8_t kException = 0xff;
  // A table of a character of A by R's own codes.
  static constexpr std::size_t kCodeEntries = 16;

  // AVX2's registers, half a cache line, read R's windows from one of two
  // copies of the cycle, the second half a line further on: a window that
  // crosses a line in one crosses none in the other. A load across a line
  // costs two, and at any position half the windows of 32 bytes cross one.
  // Narrower registers cross one less often than the choice costs, and
  // those of a whole line wherever they are not aligned. R's codes, read
  // by the few blocks that reach an exception, take one copy.
  static constexpr std::size_t kLineBytes = 64;
  static constexpr std::size_t kHalfLine = kLineBytes / 2;
  static constexpr std::size_t kCopies = HWY_MAX_BYTES == kHalfLine ? 2 : 1;
  using Cycle = AlignedArray<std::int8_t, kLineBytes>;

  // Where the windows of the even and the odd registers from cycle index
  // `first_window` on start, the cycle's second copy `second_copy` on (0
  // where it has none): registers a half line apart start in alternate
  // halves of their lines, and each reads the copy where it starts in the
  // first half.
  struct Windows {
    const std::int8_t* even;
    const std::int8_t* odd;
    HWY_INLINE const std::int8_t* Of(std::size_t register_index) const {
      return register_index % 2 == 0 ? even : odd;
    }
  };
  static HWY_INLINE Windows WindowsAt(const std::int8_t* cycle, std::size_t second_copy,
                                      std::size_t first_window) {
    const std::int8_t* const first = cycle + first_window;
    if constexpr (kCopies == 1) return {first, first};
    const std::size_t to_even = (std::size_t{0} - ((first_window / kHalfLine) % 2)) & second_copy;
    return {first + to_even, first + (second_copy - to_even)};
  }

  // Adds to the group's sums from vector kFirstVector on the lookups in the
  // table of kTableEntries bytes at `table_bytes` of the windows of `cycle`
  // (its second copy from `second_copy` on) from `first_window` on.
  template <std::size_t kTableEntries, std::size_t kFirstVector>
  static HWY_INLINE void AddLookups(BlockSums& sums, const std::int8_t* cycle, std::size_t second_copy,
                                    std::size_t first_window, const std::uint8_t* table_bytes) {
    const hn::ScalableTag<std::int8_t> d;
    const hn::Repartition<std::uint8_t, decltype(d)> d_bytes;
    const auto table =
        kTableEntries == 16 ? hn::LoadDup128(d_bytes, table_bytes) : hn::Load(d_bytes, table_bytes);
    const Windows windows = WindowsAt(cycle, second_copy, first_window);
    sums.template Add<kFirstVector>([&](std::size_t offset) {
      const std::int8_t* const window = windows.Of(offset / hn::Lanes(d)) + offset;
      const auto codes = hn::BitCast(d_bytes, hn::LoadU(d, window));
      return hn::BitCast(d, Look<kTableEntries>(table, codes));
    });
  }

  template <std::size_t kTableEntries, class V>
  static HWY_INLINE V Look(V table, V codes) {
#if HWY_TARGET == HWY_AVX3_DL
    if constexpr (kTableEntries == 64) return V{_mm512_permutexvar_epi8(codes.raw, table.raw)};
#endif
    return LookupBytesOr0(table, codes);
  }

  // r_codes: R's codes, padded[1..n - 1]'s; r_code: the code among R's four
  // of each code of the pair, kException for the others; r_characters: the
  // pair's codes by R's code.
  GroupedLayout(const core::Sequence& first, const std::vector<std::uint8_t>& r_codes,
                const CharacterCodes& codes, const std::array<std::uint8_t, 256>& r_code,
                const std::vector<std::uint8_t>& r_characters, std::size_t window_lanes, bool has_exceptions)
      : has_exceptions_(has_exceptions),
        cycle_length_(2 * first.size() + window_lanes),
        second_copy_(kCopies == 1 ? 0
                                  : (cycle_length_ + kLineBytes - 1) / kLineBytes * kLineBytes + kHalfLine),
        indices_(second_copy_ + cycle_length_),
        codes_(has_exceptions ? cycle_length_ : 0),
        exceptions_(has_exceptions ? cycle_length_ / kWordBits + 2 : 0),
        words_with_exceptions_(has_exceptions ? exceptions_.size() / kWordBits + 2 : 0) {
    FillCycles(r_codes, r_code);
    FillTables(codes, r_characters);
    FillRows(first, codes);
  }

  // The cycle of R's indices and, where R holds an exception, that of its
  // codes and the bits of its exceptions: from index m on, R's characters
  // round and round from its first at 0.
  void FillCycles(const std::vector<std::uint8_t>& r_codes, const std::array<std::uint8_t, 256>& r_code) {
    std::vector<std::uint8_t> r_indices(r_codes.size());
    for (std::size_t r = 0; r < r_codes.size(); ++r) {
      const std::uint8_t index = r_code[r_codes[r]];
      r_indices[r] = index == kException ? 0 : index;
    }
    // The cycle's indices over a round of R, then round and round.
    std::vector<std::uint8_t> round(r_codes.size());
    for (std::size_t m = 0; m < round.size(); ++m) {
      std::size_t index = 0;
      for (std::size_t k = 0, at = m; k < kPositions; ++k, at = at + 1 < round.size() ? at + 1 : 0) {
        index = index * kCodes + r_indices[at];
      }
      round[m] = static_cast<std::uint8_t>(index);
    }
    Round(round, indices_.data(), cycle_length_);
    if (kCopies == 2) std::copy_n(indices_.data(), cycle_length_, indices_.data() + second_copy_);
    if (!has_exceptions_) return;
    Round(r_codes, codes_.data(), cycle_length_);
    for (std::size_t r = 0; r < r_codes.size(); ++r) {
      if (r_code[r_codes[r]] != kException) continue;
      for (std::size_t m = r; m < cycle_length_; m += r_codes.size()) {
        exceptions_[m / kWordBits] |= std::uint64_t{1} << (m % kWordBits);
        words_with_exceptions_[m / kWordBits / kWordBits] |= std::uint64_t{1} << (m / kWordBits % kWordBits);
      }
    }
  }

  // Writes `count` values from `out` on, R's `values` round and round.
  template <class Out>
  static void Round(const std::vector<std::uint8_t>& values, Out* out, std::size_t count) {
    for (std::size_t m = 0; m < count; m += values.size()) {
      std::copy_n(values.begin(), std::min(values.size(), count - m), out + m);
    }
  }

  // Per count c of positions, per i, the table of A's characters at
  // positions i .. i + c - 1.
  void FillRows(const core::Sequence& first, const CharacterCodes& codes) {
    const std::size_t n = first.size();
    const std::size_t code_count = codes.characters.size();
    std::vector<std::uint8_t> a_codes(n);
    for (std::size_t i = 0; i < n; ++i) a_codes[i] = codes(first[i]);
    for (std::size_t c = 1; c <= kPositions; ++c) {
      rows_[c - 1].resize(n + 1);
      const std::size_t before = TablesBefore(c, code_count);
      for (std::size_t i = 1; i + c <= n + 1; ++i) {
        std::size_t table = 0;
        for (std::size_t k = 0; k < c; ++k) table = table * code_count + a_codes[i - 1 + k];
        rows_[c - 1][i] = static_cast<std::uint8_t>(before + table);
      }
    }
    first_single_table_ = TablesBefore(1, code_count);
  }

  // The tables of c positions come after those of more: first kPositions,
  // then kPositions - 1, ... one.
  static std::size_t TablesBefore(std::size_t c, std::size_t code_count) {
    std::size_t before = 0;
    for (std::size_t more = kPositions; more > c; --more) {
      std::size_t tables = 1;
      for (std::size_t k = 0; k < more; ++k) tables *= code_count;
      before += tables;
    }
    return before;
  }

  // Digit k, from the highest, of `value` written in `digits` digits.
  static std::size_t Digit(std::size_t value, std::size_t base, std::size_t digits, std::size_t k) {
    for (std::size_t lower = k + 1; lower < digits; ++lower) value /= base;
    return value % base;
  }

  // Entry e of the table of codes a_1 .. a_c of A (its number written in
  // their digits): the sum of the weights of a_k against R's code at digit k
  // of e, of kPositions digits in base kCodes. Entry r of a character's
  // table by codes: its weight against the pair's code r.
  void FillTables(const CharacterCodes& codes, const std::vector<std::uint8_t>& r_characters) {
    const std::size_t code_count = codes.characters.size();
    const std::size_t r_count = std::min(kCodes, code_count);
    const auto weight = [&](std::size_t a, std::size_t r) {
      return r < r_count ? RaisedPairScore(codes.characters[a], codes.characters[r_characters[r]]) : 0;
    };
    tables_ = AlignedArray<std::uint8_t, HWY_MAX_BYTES>(TablesBefore(0, code_count) * kEntries);
    for (std::size_t c = 1; c <= kPositions; ++c) {
      const std::size_t before = TablesBefore(c, code_count);
      for (std::size_t table = 0; table < TablesBefore(c - 1, code_count) - before; ++table) {
        for (std::size_t entry = 0; entry < kEntries; ++entry) {
          int sum = 0;
          for (std::size_t k = 0; k < c; ++k) {
            sum += weight(Digit(table, code_count, c, k), Digit(entry, kCodes, kPositions, k));
          }
          tables_[(before + table) * kEntries + entry] = static_cast<std::uint8_t>(sum);
        }
      }
    }
    code_tables_ = AlignedArray<std::uint8_t, HWY_MAX_BYTES>(code_count * kCodeEntries);
    for (std::size_t a = 0; a < code_count; ++a) {
      for (std::size_t r = 0; r < kCodeEntries; ++r) {
        code_tables_[a * kCodeEntries + r] =
            r < code_count
                ? static_cast<std::uint8_t>(RaisedPairScore(codes.characters[a], codes.characters[r]))
                : 0;
      }
    }
  }

  bool has_exceptions_;
  std::size_t cycle_length_;
  std::size_t second_copy_;  // where the second copy starts, half a line past a line's start
  Cycle indices_;            // at m and second_copy_ + m, the index of R's characters m, m + 1, ...
  Cycle codes_;              // at m, where R holds an exception, the code of R's character m
  std::vector<std::uint64_t> exceptions_;  // bit m % 64 of word m / 64 set where R[m] is an exception
  // Bit w % 64 of word w / 64 set where exceptions_[w] is not 0.
  std::vector<std::uint64_t> words_with_exceptions_;
  // Per count c of positions, at c - 1: per i, the table of positions i .. i + c - 1.
  std::array<std::vector<std::uint8_t>, kPositions> rows_;
  std::size_t first_single_table_ = 0;                     // the number of the first table of one position
  AlignedArray<std::uint8_t, HWY_MAX_BYTES> tables_;       // kEntries bytes a table
  AlignedArray<std::uint8_t, HWY_MAX_BYTES> code_tables_;  // kCodeEntries bytes a code of A
};

// Sums by counting matches, for any alphabet: against A's character c, no
// gap, R's weighs 2 more where it is c than where it is another that is no
// gap, and 1 more there than where it is the gap; so a block's sum is twice
// its matches and the count of R's characters that are no gap in the
// windows, which takes two loads a block. A gap of A, which weighs 3 against
// R's gap and 0 against the rest, has its matches counted twice and 1 less:
// 2 * 2 + 0 - 1 against the gap, 0 + 1 - 1 against the rest. In 8-bit lanes
// modulo 256, since the block's true sum fits one.
class MatchCountLayout {
 public:
  using D = hn::ScalableTag<std::int8_t>;
  // Where a register is half a cache line (AVX2), R's codes twice, the copy
  // half a line further from a line's edge than the cycle: a window that
  // crosses a line in one lies within one in the other, and a load that
  // crosses one costs two.
  static constexpr std::size_t kCacheLine = 64;
  static constexpr bool kKeepsTwoCopies = 2 * kRegisterLanes<std::int8_t> == kCacheLine;

  // Where a target has table lookups, taken beyond one table's codes: within
  // them a lookup and an addition weigh a position, as a comparison and an
  // addition do here. But where this layout reads its windows within a
  // cache line (AVX2), beyond the four codes that the grouped layout always
  // takes: 15 symbols and the gap bounded 1.19x faster so, where the other
  // targets ran 0.89 to 0.98x.
  static constexpr std::size_t kTakenBeyondCodes = kKeepsTwoCopies ? 4 : 16;

  MatchCountLayout(const core::Sequence& first, const core::Sequence& padded, const CharacterCodes& codes,
                   std::size_t window_lanes)
      : pair_(first, padded, codes, PairLayout{window_lanes, 0, false, false, false, false}),
        r_has_gaps_(std::find(pair_.cycle.begin(), pair_.cycle.end(), 0) != pair_.cycle.end()),
        not_gaps_before_(r_has_gaps_ ? pair_.cycle.size() + 1 : 0),
        a_gaps_((first.size() + 1) / kWordBits + 2),
        code_registers_(FilledRegisters<std::int8_t>(kLoadsFilledRegisters ? codes.characters.size() : 0,
                                                     [](std::size_t code) { return code; })),
        cycle_place_(reinterpret_cast<std::uintptr_t>(pair_.cycle.data()) % kCacheLine),
        copy_buffer_(kKeepsTwoCopies ? pair_.cycle.size() + kCacheLine : 0) {
    for (std::size_t m = 0; r_has_gaps_ && m < pair_.cycle.size(); ++m) {
      not_gaps_before_[m + 1] =
          static_cast<std::uint8_t>(not_gaps_before_[m] + (pair_.cycle[m] != 0 ? 1 : 0));
    }
    for (std::size_t i = 1; i <= first.size(); ++i) {
      if (pair_.a_code[i] == 0) a_gaps_[i / kWordBits] |= std::uint64_t{1} << (i % kWordBits);
    }
    if constexpr (kKeepsTwoCopies) {
      copy_ = copy_buffer_.data() + (cycle_place_ + kCacheLine / 2) % kCacheLine;
      std::copy(pair_.cycle.begin(), pair_.cycle.end(), copy_);
    }
  }

  // As GroupedLayout's SumBlock, a comparison a position.
  template <std::size_t kFirstVector>
  HWY_INLINE void SumBlock(std::size_t q0, std::size_t begin, std::size_t end,
                           std::uint8_t* block_sums) const {
    const D d;
    // Less the matches in 8-bit lanes, as a compare's true is all ones.
    BlockSums less_matches = BlockSums::Zero();
    const std::int8_t* const cycle = pair_.cycle.data();
    const auto count = [&](std::size_t i, const hn::Vec<D> code) {
      const std::size_t window = q0 - 3 + i;  // the first vector's, at position i
      // The vectors in even places, their windows a whole number of lines
      // from the first's, read the copy where it lies within one line.
      const std::int8_t* even = cycle;
      const std::int8_t* odd = cycle;
      if constexpr (kKeepsTwoCopies) {
        const bool within = (cycle_place_ + window) % kCacheLine < kCacheLine / 2;
        even = within ? cycle : copy_;
        odd = within ? copy_ : cycle;
      }
      less_matches.Add<kFirstVector>([&](std::size_t offset) {
        const std::int8_t* const copy = (offset / hn::Lanes(d)) % 2 == 0 ? even : odd;
        return hn::VecFromMask(d, hn::Eq(hn::LoadU(d, copy + window + offset), code));
      });
    };
    // Invariant at the head of the loop: the sums of vector g hold, in its
    // lanes, less the matches over begin .. i - 1 of states q0 + g * lanes
    // onwards.
    for (std::size_t i = begin; i < end; ++i) count(i, CodeAt(i));
    // A's gaps once more, found word by word in its bit set.
    std::size_t gaps = 0;
    for (std::size_t i = begin; i < end; i += kWordBits) {
      std::uint64_t bits = BitsFrom(a_gaps_.data(), i) & LowBits(std::min(kWordBits, end - i));
      for (; bits != 0; bits &= bits - 1, ++gaps)
        count(i + static_cast<std::size_t>(hwy::Num0BitsBelowLS1Bit_Nonzero64(bits)), hn::Zero(d));
    }
    less_matches.Store(block_sums);
    FinishSums(q0 - 3 + begin, end - begin, gaps, block_sums);
  }

 private:
  // A(i)'s code in every lane.
  hn::Vec<D> CodeAt(std::size_t i) const {
    const std::uint8_t code = pair_.a_code[i];
    return LanePair<std::int8_t>::Filled(D(), code_registers_, code, static_cast<std::int8_t>(code));
  }

  // Makes the block sums of `length` positions from their less the matches:
  // twice the matches, and the windows' characters of R that are no gap,
  // less the gaps of A.
  void FinishSums(std::size_t window, std::size_t length, std::size_t gaps, std::uint8_t* block_sums) const {
    const hn::Repartition<std::uint8_t, D> d;
    for (std::size_t l = 0; l < kBoundVectors * hn::Lanes(d); l += hn::Lanes(d)) {
      auto not_gaps = hn::Set(d, static_cast<std::uint8_t>(length - gaps));
      if (r_has_gaps_) {
        const std::uint8_t* const before = not_gaps_before_.data() + window + l;
        not_gaps = hn::Sub(hn::Sub(hn::LoadU(d, before + length), hn::LoadU(d, before)),
                           hn::Set(d, static_cast<std::uint8_t>(gaps)));
      }
      const auto less_matches = hn::Load(d, block_sums + l);
      hn::Store(hn::Sub(not_gaps, hn::Add(less_matches, less_matches)), d, block_sums + l);
    }
  }

  LanePair<std::int8_t> pair_;
  bool r_has_gaps_;
  // Where R holds a gap, the characters of R that are no gap before each
  // place of the cycle, modulo 256.
  std::vector<std::uint8_t> not_gaps_before_;
  // Bit i % 64 of word i / 64 set where A(i) is a gap, and a word past the
  // last such bit.
  std::vector<std::uint64_t> a_gaps_;
  AlignedArray<std::int8_t, HWY_MAX_BYTES> code_registers_;  // where loaded, each code's
  std::size_t cycle_place_;                                  // where the cycle starts in its cache line
  AlignedArray<std::int8_t, kCacheLine> copy_buffer_;
  std::int8_t* copy_ = nullptr;  // within copy_buffer_
};

// Positions a lookup of the grouped layout: three with full-width byte
// permutations, where a 64-entry table costs what a 16-entry one does.
constexpr std::size_t kGroupedPositions = kHasBytePermutes ? 3 : 2;
using BoundLayout = GroupedLayout<kGroupedPositions>;

// kBlocks steps of the staircases of the group's states, over the sums of
// the blocks in rows first_row .. first_row + kBlocks - 1: levels 2, 1 and 0
// of state q take the block sums of states q + 2, q + 1 and q. Returns the
// highest staircase of the group so far.
template <std::size_t kBlocks>
HWY_INLINE std::int32_t ClimbBlocks(BoundFrame& frame, std::size_t first_row, std::size_t group_lanes) {
  const hn::ScalableTag<std::int32_t> d;
  const hn::Rebind<std::uint8_t, decltype(d)> d_sums;
  auto highest = hn::Zero(d);
  for (std::size_t l = 0; l < group_lanes; l += hn::Lanes(d)) {
    auto level0 = hn::Load(d, frame.level0 + l);
    auto level1 = hn::Load(d, frame.level1 + l);
    auto level2 = hn::Load(d, frame.level2 + l);
    auto diagonal = hn::Load(d, frame.diagonal + l);
    for (std::size_t b = first_row; b < first_row + kBlocks; ++b) {
      const auto sum = [&](std::size_t shift) {
        return hn::PromoteTo(d, hn::LoadU(d_sums, frame.block_sums[b] + l + shift));
      };
      const auto upper = hn::Max(level1, level2);
      const auto own = sum(0);
      level2 = hn::Add(level2, sum(2));
      level1 = hn::Add(upper, sum(1));
      level0 = hn::Add(hn::Max(level0, upper), own);
      diagonal = hn::Add(diagonal, own);
    }
    hn::Store(level2, d, frame.level2 + l);
    hn::Store(level1, d, frame.level1 + l);
    hn::Store(level0, d, frame.level0 + l);
    hn::Store(diagonal, d, frame.diagonal + l);
    highest = hn::Max(highest, hn::Max(level0, hn::Max(level1, level2)));
  }
  return hn::GetLane(hn::MaxOfLanes(d, highest));
}

// The sums of the vector after a group's, block by block: those of the
// next group's first vector, summed once for both where the pair's way of
// summing a block can leave a vector out (a ninth of the lookups).
struct SharedSums {
  explicit SharedSums(std::size_t positions)
      : sums((positions / kBoundBlockLength + 1) * LaneCount<std::int8_t>()) {}
  std::vector<std::uint8_t> sums;  // block b's from b * lanes on
  std::size_t known_blocks = 0;    // the blocks the group before summed
};

// Sums the block of positions begin .. end - 1, the group's block number
// `block`, for the group from q0 on into `block_sums`, its first vector's
// sums taken from the group before where known, and keeps those of the
// vector after the group's for the next. `sum_block(q0, begin, end,
// block_sums[, first_vector])` sums a block, from vector first_vector on
// where it takes one.
template <class SumBlockOf>
HWY_INLINE void SumGroupBlock(const SumBlockOf& sum_block, std::size_t q0, std::size_t begin, std::size_t end,
                              std::size_t block, std::uint8_t* block_sums, SharedSums& shared) {
  using First = std::integral_constant<std::size_t, 0>;
  using Second = std::integral_constant<std::size_t, 1>;
  if constexpr (std::is_invocable_v<const SumBlockOf&, std::size_t, std::size_t, std::size_t, std::uint8_t*,
                                    First>) {
    const std::size_t lanes = LaneCount<std::int8_t>();
    std::uint8_t* const kept = shared.sums.data() + block * lanes;
    if (block < shared.known_blocks) {
      sum_block(q0, begin, end, block_sums, Second());
      std::copy_n(kept, lanes, block_sums);
    } else {
      sum_block(q0, begin, end, block_sums, First());
    }
    std::copy_n(block_sums + kBoundGroup * lanes, lanes, kept);
  } else {
    sum_block(q0, begin, end, block_sums);
  }
}

// Bounds states q0 .. q0 + count - 1 (count at most a group) over positions
// 2 .. positions into out, at index q0 - out_first. Once a block shows that
// every state of the group is bounded below `stop_below`, even with every
// position still to come weighing 3, the group ends there: its bounds are
// those, and its scores unknown. Returns the positions it took. `shared`
// holds the sums of the group before, from q0 - a group on, and takes this
// group's for the next (SumGroupBlock).
template <class SumBlockOf>
std::size_t BoundGroup(const SumBlockOf& sum_block, const core::Sequence& first, const core::Sequence& padded,
                       std::size_t q0, std::size_t count, std::size_t positions, std::int64_t stop_below,
                       const StateBounds& out, std::size_t out_first, SharedSums& shared) {
  const std::size_t group_lanes = kBoundGroup * LaneCount<std::int8_t>();
  BoundFrame frame;
  std::fill(frame.level0, frame.level0 + group_lanes, 0);
  std::fill(frame.level1, frame.level1 + group_lanes, 0);
  std::fill(frame.level2, frame.level2 + group_lanes, 0);
  std::fill(frame.diagonal, frame.diagonal + group_lanes, 0);
  const auto n = static_cast<std::int64_t>(first.size());
  // A bound at most 3 a position over the staircase so far.
  const auto bound_after = [&](std::int64_t staircase, std::size_t end) {
    return BoundOfStaircase(staircase + 3 * (n + 1 - static_cast<std::int64_t>(end)), first.size(),
                            kBoundBlockLength);
  };
  bool finished = true;
  std::size_t end = 2;
  std::size_t summed = 0;  // blocks
  for (std::size_t begin = 2; begin <= positions;) {
    std::size_t blocks = 0;
    for (; blocks < kBlocksClimbedTogether && begin <= positions; ++blocks, ++summed, begin = end) {
      end = std::min(positions + 1, begin + kBoundBlockLength);
      SumGroupBlock(sum_block, q0, begin, end, summed, frame.block_sums[blocks], shared);
    }
    std::int32_t highest = 0;
    if (blocks == kBlocksClimbedTogether) {
      highest = ClimbBlocks<kBlocksClimbedTogether>(frame, 0, group_lanes);
    } else {
      for (std::size_t row = 0; row < blocks; ++row) highest = ClimbBlocks<1>(frame, row, group_lanes);
    }
    if (end <= positions && bound_after(highest, end) < stop_below) {
      finished = false;
      break;
    }
  }
  shared.known_blocks = summed;
  const std::int32_t first_position = RaisedPairScore(first[0], padded[0]);
  for (std::size_t l = 0; l < count; ++l) {
    const std::int64_t staircase = std::max({frame.level0[l], frame.level1[l], frame.level2[l]});
    out.bound[q0 + l - out_first] = static_cast<std::int32_t>(bound_after(staircase, end));
    out.score[q0 + l - out_first] = finished ? first_position + frame.diagonal[l] : kUnknownScore;
  }
  return count * (end - 1);
}

// Calls bound_all(sum_block) with the fastest way of summing a block that
// the pair allows: several positions a lookup, the blocks that reach an
// exception by one table; beyond MatchCountLayout::kTakenBeyondCodes codes,
// or without table lookups, by counting matches; else one table.
template <class BoundAll>
void WithBlockSums(const core::Sequence& first, const core::Sequence& padded, std::size_t window_lanes,
                   const BoundAll& bound_all) {
  const CharacterCodes codes(first, padded);
  if constexpr (kHasTableLookups) {
    if (const auto layout = BoundLayout::For(first, padded, codes, window_lanes)) {
      // first_vector: std::integral_constant of the first vector to sum.
      if (!layout->HasExceptions()) {
        return bound_all(
            [&](std::size_t q0, std::size_t begin, std::size_t end, std::uint8_t* block_sums,
                auto first_vector) { layout->template SumBlock<first_vector>(q0, begin, end, block_sums); });
      }
      return bound_all([&](std::size_t q0, std::size_t begin, std::size_t end, std::uint8_t* block_sums,
                           auto first_vector) {
        if (layout->ReachesException(q0, begin, end)) {
          layout->template SumBlockByCodes<first_vector>(q0, begin, end, block_sums);
        } else {
          layout->template SumBlock<first_vector>(q0, begin, end, block_sums);
        }
      });
    }
  }
  if (!kHasTableLookups || codes.characters.size() > MatchCountLayout::kTakenBeyondCodes) {
    const MatchCountLayout layout(first, padded, codes, window_lanes);
    return bound_all([&](std::size_t q0, std::size_t begin, std::size_t end, std::uint8_t* block_sums,
                         auto first_vector) { layout.SumBlock<first_vector>(q0, begin, end, block_sums); });
  }
  WithWeights<std::int8_t>(
      first, padded, WeightLookup::kFastest, window_lanes, [&](const auto& weights, const auto& pair) {
        bound_all(
            [&](std::size_t q0, std::size_t begin, std::size_t end, std::uint8_t* block_sums,
                auto first_vector) { SumBlock<first_vector>(weights, pair, q0, begin, end, block_sums); });
      });
}

}  // namespace

std::size_t BoundStatesInLanes(const core::Sequence& first, const core::Sequence& padded,
                               std::size_t first_state, std::size_t count, std::size_t positions,
                               std::int64_t stop_below, const StateBounds& out, BoundReport* report) {
  const std::size_t group_lanes = kBoundGroup * LaneCount<std::int8_t>();
  const std::size_t window_lanes = group_lanes + (kBoundReach + 1) * LaneCount<std::int8_t>();
  std::size_t taken = 0;
  WithBlockSums(first, padded, window_lanes, [&](const auto& sum_block) {
    SharedSums shared(positions);
    for (std::size_t q0 = first_state; q0 < first_state + count; q0 += group_lanes) {
      const std::size_t states = std::min(group_lanes, first_state + count - q0);
      const std::size_t group_taken =
          BoundGroup(sum_block, first, padded, q0, states, positions, stop_below, out, first_state, shared);
      taken += group_taken;
      if (report != nullptr) report->StatesBounded(states, group_taken);
    }
  });
  return taken;
}

}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_SEARCH_LANES_BOUND_INL_H_
