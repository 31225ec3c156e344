#include "alignment/model/word_probe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "alignment/model/schedule.h"

namespace alignment {
namespace {

// Words hashed as numbers in base kBase, modulo 2^64, so that the second
// sequence's words follow one another a multiplication and two additions
// apart.
constexpr std::uint64_t kBase = 0x100000001b3;
// Spreads a word's hash over the table's index.
constexpr std::uint64_t kSpread = 0x9e3779b97f4a7c15;
// Pairings kept at most, per probed word: a second sequence that holds a
// probed word in every stretch (a periodic one) has said what it can.
constexpr std::size_t kPairingsPerWord = 16;

std::uint64_t WordHash(const char* word, std::size_t length) {
  std::uint64_t hash = 0;
  for (std::size_t t = 0; t < length; ++t) hash = hash * kBase + static_cast<unsigned char>(word[t]);
  return hash;
}

std::size_t DistinctCharacters(const core::Sequence& first, const core::Sequence& padded) {
  std::array<bool, 256> seen{};
  for (const char c : first) seen[static_cast<unsigned char>(c)] = true;
  for (const char c : padded) seen[static_cast<unsigned char>(c)] = true;
  return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true));
}

// The probed words of the first sequence by hash, in open addressing; a
// word held twice, or sharing its hash with another, is marked shared.
class ProbedWords {
 public:
  ProbedWords(const core::Sequence& first, std::size_t length, std::size_t words, std::size_t stride)
      : first_(first), length_(length) {
    while (slots_.size() < 2 * words) slots_.resize(slots_.empty() ? 64 : 2 * slots_.size());
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size() * kFilterBitsPerSlot));
    filter_.assign(slots_.size() * kFilterBitsPerSlot / 64, 0);
    for (std::size_t word = 0; word < words; ++word) Add(1 + word * stride);
  }

  // The start in the first sequence of the probed word equal to `word`,
  // of hash `hash`, where there is one that is not shared.
  std::size_t Find(std::uint64_t hash, const char* word) const {
    // Most words are none of the probed: the filter tells so from the
    // first level of cache.
    const std::size_t bit = FilterBit(hash);
    if ((filter_[bit / 64] >> (bit % 64) & 1) == 0) return kNone;
    for (std::size_t s = bit / kFilterBitsPerSlot;; s = (s + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[s];
      if (slot.start == kEmpty) return kNone;
      if (slot.hash != hash) continue;
      if (slot.shared || std::memcmp(first_.data() + slot.start, word, length_) != 0) return kNone;
      return slot.start;
    }
  }

  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

 private:
  static constexpr std::size_t kEmpty = std::numeric_limits<std::size_t>::max();
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t start = kEmpty;
    bool shared = false;
  };

  // The filter's bits, kFilterBitsPerSlot a slot: a word's bit, and its
  // slot, the bit's kFilterBitsPerSlot-th.
  static constexpr std::size_t kFilterBitsPerSlot = 16;
  std::size_t FilterBit(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * kSpread) >> shift_);
  }
  std::size_t Index(std::uint64_t hash) const { return FilterBit(hash) / kFilterBitsPerSlot; }

  void Add(std::size_t start) {
    const std::uint64_t hash = WordHash(first_.data() + start, length_);
    for (std::size_t s = Index(hash);; s = (s + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[s];
      if (slot.start == kEmpty) {
        slot = {hash, start, false};
        filter_[FilterBit(hash) / 64] |= std::uint64_t{1} << (FilterBit(hash) % 64);
        return;
      }
      if (slot.hash == hash) {
        slot.shared = true;
        return;
      }
    }
  }

  const core::Sequence& first_;
  const std::size_t length_;
  std::vector<Slot> slots_;
  std::vector<std::uint64_t> filter_;  // bit b % 64 of word b / 64 set where a probed word has bit b
  unsigned shift_ = 0;
};

// The value that occurs most often in `values`, the least of them on a tie,
// and how often; 0 for none.
ProbedState MostFrequent(std::vector<std::size_t>& values) {
  std::sort(values.begin(), values.end());
  ProbedState most = {0, 0};
  for (auto run = values.begin(); run != values.end();) {
    const auto run_end = std::upper_bound(run, values.end(), *run);
    if (static_cast<std::size_t>(run_end - run) > most.pairings) {
      most = {*run, static_cast<std::size_t>(run_end - run)};
    }
    run = run_end;
  }
  return most;
}

}  // namespace

std::size_t ProbeWordLength(std::size_t n, std::size_t characters) {
  if (characters < 2 || n < 3) return 0;
  // The least length with as many words as places or more; counted in whole
  // numbers, which a product of n * kProbeWords times 256 still fits.
  const std::uint64_t places = std::uint64_t{n} * kProbeWords;
  std::size_t length = 0;
  for (std::uint64_t words = 1; words < places; words *= characters) ++length;
  // A word of the first sequence's positions 2..n, and of the second's.
  return length <= n - 1 ? length : 0;
}

ProbedState WordProbeState(const core::Sequence& first, const core::Sequence& padded) {
  const std::size_t n = first.size();
  const std::size_t length = ProbeWordLength(n, DistinctCharacters(first, padded));
  if (length == 0) return {0, 0};
  // Words start at 0-based index 1 .. n - length in both sequences: in the
  // second, R's characters without going round its cycle; in the first,
  // within its first stretch, where the diagonal the pair follows there is
  // the one the probe by diagonals would find.
  const std::size_t starts = n - length;
  const std::size_t stretch = std::min(starts, std::max(kProbeWords, n / kLaneProbeShare));
  const std::size_t words = std::min(kProbeWords, stretch);
  const ProbedWords probed(first, length, words, stretch / words);
  std::uint64_t leading_power = 1;  // kBase^(length - 1)
  for (std::size_t t = 1; t < length; ++t) leading_power *= kBase;
  std::vector<std::size_t> states;
  std::uint64_t hash = WordHash(padded.data() + 1, length);
  // Invariant at the head of the loop: hash is that of the word at r.
  for (std::size_t r = 1; r <= starts && states.size() < kPairingsPerWord * words; ++r) {
    if (const std::size_t a = probed.Find(hash, padded.data() + r); a != ProbedWords::kNone) {
      // A(a + 1) stands against R at r in state q when r - 1 = (a + q - 2) mod (n - 1).
      states.push_back((r + 2 * (n - 1) - a) % (n - 1) + 1);
    }
    if (r < starts) {
      hash = (hash - leading_power * static_cast<unsigned char>(padded[r])) * kBase +
             static_cast<unsigned char>(padded[r + length]);
    }
  }
  return MostFrequent(states);
}

}  // namespace alignment
