// The bound's sums where R's characters take at most four codes but for a
// few: several positions a lookup of a table of A's characters.

// Included once for each target by search_lanes_bound-inl.h.
#if defined(ALIGNMENT_LANES_BOUND_GROUPED_LAYOUT_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_LANES_BOUND_GROUPED_LAYOUT_INL_H_
#undef ALIGNMENT_LANES_BOUND_GROUPED_LAYOUT_INL_H_
#else
#define ALIGNMENT_LANES_BOUND_GROUPED_LAYOUT_INL_H_
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "alignment/lanes/aligned_array.h"
#include "alignment/lanes/bit_words.h"
#include "alignment/lanes/bound_block_sums-inl.h"
#include "alignment/lanes/character_codes.h"
#include "alignment/model/pair_score.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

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

// Positions a lookup of the grouped layout: three with full-width byte
// permutations, where a 64-entry table costs what a 16-entry one does.
constexpr std::size_t kGroupedPositions = kHasBytePermutes ? 3 : 2;
using BoundLayout = GroupedLayout<kGroupedPositions>;

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_LANES_BOUND_GROUPED_LAYOUT_INL_H_
