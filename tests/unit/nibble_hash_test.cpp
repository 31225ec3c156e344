#include "alignment/lanes/nibble_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using alignment::lane_search::FindNibbleHash;
using alignment::lane_search::LabelledCode;
using alignment::lane_search::NibbleHash;

constexpr std::uint8_t kAny = LabelledCode::kAnyLabel;
// The labels a stretch's own codes take: 2 .. 14.
constexpr std::uint16_t kOwnLabels = 0x7ffc;

// Every code has the label asked for, and the free ones distinct labels of
// `free_labels` that no code asks for.
void ExpectLabels(const NibbleHash& hash, const std::vector<LabelledCode>& codes, std::uint16_t free_labels) {
  std::uint16_t taken = 0;
  for (const LabelledCode& code : codes) {
    if (code.label != kAny) taken |= static_cast<std::uint16_t>(1u << code.label);
  }
  for (const LabelledCode& code : codes) {
    const std::uint8_t label = hash.Of(code.code);
    SCOPED_TRACE("code " + std::to_string(code.code));
    ASSERT_LT(label, 16);
    if (code.label != kAny) {
      EXPECT_EQ(label, code.label);
      continue;
    }
    EXPECT_NE(free_labels & (1u << label), 0u) << "label " << int{label} << " is not free";
    EXPECT_EQ(taken & (1u << label), 0u) << "label " << int{label} << " is taken twice";
    taken |= static_cast<std::uint16_t>(1u << label);
  }
}

// What a stretch of 12 positions and the character before asks of its hash:
// the gap's code at 1, a1's at 15, and up to 13 codes of their own, drawn
// from the first `alphabet` codes.
std::vector<LabelledCode> StretchCodes(std::size_t alphabet, std::mt19937& random) {
  std::vector<std::uint8_t> all(alphabet - 1);
  std::iota(all.begin(), all.end(), std::uint8_t{1});
  std::shuffle(all.begin(), all.end(), random);
  std::vector<LabelledCode> codes = {{0, 1}, {all[0], 15}};
  for (std::size_t k = 1; k <= 13; ++k) codes.push_back({all[k], kAny});
  return codes;
}

TEST(NibbleHash, LabelsTheCodesOfRandomStretchesOfLargeAlphabets) {
  std::mt19937 random(2026);
  for (const std::size_t alphabet : {65, 101, 128, 200, 256}) {
    SCOPED_TRACE("alphabet " + std::to_string(alphabet));
    std::size_t found = 0;
    for (std::size_t stretch = 0; stretch < 100; ++stretch) {
      const std::vector<LabelledCode> codes = StretchCodes(alphabet, random);
      const std::optional<NibbleHash> hash = FindNibbleHash(codes, kOwnLabels, 512);
      if (!hash) continue;
      ++found;
      ExpectLabels(*hash, codes, kOwnLabels);
      if (testing::Test::HasFailure()) return;
    }
    // The search gives up on few stretches: each costs a recoding by
    // comparison.
    EXPECT_GE(found, 85u);
  }
}

TEST(NibbleHash, KeepsLabelsAskedForAndFreeLabelsApart) {
  const std::vector<std::vector<LabelledCode>> cases = {
      {},
      {{0x37, 5}},
      {{0x00, 1}, {0x01, kAny}, {0x10, kAny}},
      // Free labels that hold the one asked for.
      {{0x00, 2}, {0x01, kAny}, {0x02, kAny}},
  };
  for (const auto& codes : cases) {
    const std::optional<NibbleHash> hash = FindNibbleHash(codes, 0x001c, 512);
    ASSERT_TRUE(hash) << codes.size() << " codes";
    ExpectLabels(*hash, codes, 0x001c);
  }
}

TEST(NibbleHash, FindsNoneWhereCodesThatShareTheirBitsTieTheirLabels) {
  // The labels of 0x00, 0x01, 0x10 and 0x11 XOR to 0: with 0x00 at 1, no
  // two of 2, 3 and 4 and their XOR with 1 are the other three.
  const std::vector<LabelledCode> tied = {{0x00, 1}, {0x01, kAny}, {0x10, kAny}, {0x11, kAny}};
  EXPECT_FALSE(FindNibbleHash(tied, 0x001c, 1 << 20));
  // More free codes than free labels.
  const std::vector<LabelledCode> crowded = {{0x05, kAny}, {0x16, kAny}, {0x27, kAny}};
  EXPECT_FALSE(FindNibbleHash(crowded, 0x0006, 1 << 20));
}

}  // namespace
