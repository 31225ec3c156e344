// A hash of byte codes onto 4-bit labels by two 16-entry tables, one for a
// code's low four bits and one for its high four: what a byte table lookup
// computes for a whole register in two lookups and an XOR.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace alignment::lane_search {

struct NibbleHash {
  std::array<std::uint8_t, 16> low{};
  std::array<std::uint8_t, 16> high{};

  std::uint8_t Of(std::uint8_t code) const { return low[code % 16] ^ high[code / 16]; }
};

// A code and the label it must hash to, or kAnyLabel.
struct LabelledCode {
  static constexpr std::uint8_t kAnyLabel = 0xff;
  std::uint8_t code;
  std::uint8_t label;
};

// A hash that gives every code of `codes` (distinct, at most 16) its label,
// and those of kAnyLabel labels of their own from the set bits of
// `free_labels`, distinct from each other and from the labels asked for;
// none where there is none, or the search gives up after `most_steps` steps.
// A search, since a code joins a table entry of each kind: codes that share
// their low and high bits crosswise tie their labels together.
std::optional<NibbleHash> FindNibbleHash(std::span<const LabelledCode> codes, std::uint16_t free_labels,
                                         std::size_t most_steps);

}  // namespace alignment::lane_search
