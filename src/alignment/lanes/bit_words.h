// Sets of bits held in 64-bit words, bit i % 64 of word i / 64 standing for
// i, and read without a branch on where a stretch of them starts: the gaps
// of A that a sweep asks for every chunk, and the stretches that have a
// hash.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace alignment::lane_search {

inline constexpr std::size_t kWordBits = 64;

// The 64 bits of the bit set `words` from bit `first` on, bit first % 64
// of word first / 64 the lowest: the two words they lie in shifted into one,
// without a branch, so the word after first's must exist.
inline std::uint64_t BitsFrom(const std::uint64_t* words, std::size_t first) {
  const std::size_t word = first / kWordBits;
  const std::size_t bit = first % kWordBits;
  // Shifted twice: a shift by the whole width, where bit is 0, is undefined.
  return (words[word] >> bit) | ((words[word + 1] << 1) << (63 - bit));
}

// A word whose lowest `count` bits (up to all 64) are set.
inline std::uint64_t LowBits(std::size_t count) {
  return count == kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Whether one of the bits begin .. end - 1 is set, the word after the last
// of them existing. Up to a word's worth of bits, by BitsFrom (doc/performance.md
// has what the loop over the words cost there); longer, word by word.
inline bool AnyBitAmong(const std::uint64_t* words, std::size_t begin, std::size_t end) {
  if (end - begin <= kWordBits) return (BitsFrom(words, begin) & LowBits(end - begin)) != 0;
  for (std::size_t i = begin; i < end;) {
    const std::size_t bit = i % kWordBits;
    const std::size_t count = std::min(kWordBits - bit, end - i);
    if ((words[i / kWordBits] & (LowBits(count) << bit)) != 0) return true;
    i += count;
  }
  return false;
}

}  // namespace alignment::lane_search
