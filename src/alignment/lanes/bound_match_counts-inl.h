// The bound's sums for any alphabet by counting matches, one comparison and
// one addition a position.

// Included once for each target by search_lanes_bound-inl.h.
#if defined(ALIGNMENT_LANES_BOUND_MATCH_COUNTS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_LANES_BOUND_MATCH_COUNTS_INL_H_
#undef ALIGNMENT_LANES_BOUND_MATCH_COUNTS_INL_H_
#else
#define ALIGNMENT_LANES_BOUND_MATCH_COUNTS_INL_H_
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
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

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

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_LANES_BOUND_MATCH_COUNTS_INL_H_
