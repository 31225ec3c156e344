// Codes local to short stretches of A, which let one table of 16 entries
// serve any alphabet in the sweep in 8-bit lanes: the stretches' tables, or
// beyond them, their hashes.

// Included once for each target by search_lanes_pair-inl.h.
#if defined(ALIGNMENT_LANES_LOCAL_CODES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_LANES_LOCAL_CODES_INL_H_
#undef ALIGNMENT_LANES_LOCAL_CODES_INL_H_
#else
#define ALIGNMENT_LANES_LOCAL_CODES_INL_H_
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "alignment/lanes/aligned_array.h"
#include "alignment/lanes/bit_words.h"
#include "alignment/lanes/character_codes.h"
#include "alignment/lanes/nibble_hash.h"
#include "alignment/model/pair_score.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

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

  // As RaisedPairScore, of local codes (an own code against kOther, the
  // codes of R that the stretch's A does not hold, a mismatch of no gap);
  // a1 of a character is its weight against a1's character, 15, or against
  // the gap where that is one.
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

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

#endif  // ALIGNMENT_LANES_LOCAL_CODES_INL_H_
