// The small codes that the lane kernels give a pair's bytes, and the tables
// of weights they look up by code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/sequence.h"

namespace alignment::lane_search {

// How the weights of a position are found.
enum class WeightLookup {
  kTables,      // by table when the codes fit, else by comparison
  kComparison,  // by comparison always
  kFastest,     // by table, or by local codes (the sweep in 8-bit lanes), for the codes that the
                // target's choice says, else by comparison
  kLocalCodes,  // in the sweep in 8-bit lanes, by one table, else by codes local to stretches of A;
                // elsewhere by comparison
};

// The codes of a pair's bytes: the gap is 0, the bytes that both sequences
// hold 1, 2, ... in the order of their values, then one code for all the
// bytes that only the first holds and one for those only the second holds.
// A byte of one sequence only is never compared with an equal byte, so it
// needs no code of its own: against every byte of the other sequence it
// weighs as any other byte that is no gap.
struct CharacterCodes {
  CharacterCodes(const core::Sequence& first, const core::Sequence& padded) {
    std::array<bool, 256> in_first{};
    std::array<bool, 256> in_second{};
    for (const char c : first) in_first[static_cast<unsigned char>(c)] = true;
    for (const char c : padded) in_second[static_cast<unsigned char>(c)] = true;
    code.fill(0);
    characters.push_back(core::GapSymbol);
    const auto is_gap = [](std::size_t byte) { return static_cast<char>(byte) == core::GapSymbol; };
    for (std::size_t byte = 0; byte < code.size(); ++byte) {
      if (is_gap(byte) || !in_first[byte] || !in_second[byte]) continue;
      code[byte] = static_cast<std::uint8_t>(characters.size());
      characters.push_back(static_cast<char>(byte));
    }
    const auto share_one_code = [&](const std::array<bool, 256>& in, const std::array<bool, 256>& not_in) {
      const auto shared = static_cast<std::uint8_t>(characters.size());
      for (std::size_t byte = 0; byte < code.size(); ++byte) {
        if (is_gap(byte) || !in[byte] || not_in[byte]) continue;
        if (characters.size() == shared) characters.push_back(static_cast<char>(byte));
        code[byte] = shared;
      }
    };
    share_one_code(in_first, in_second);
    share_one_code(in_second, in_first);
  }

  std::uint8_t operator()(char c) const { return code[static_cast<unsigned char>(c)]; }

  std::array<std::uint8_t, 256> code;
  std::vector<char> characters;  // by code, one byte that has it
};

// One 16-entry table of raised weights.
struct alignas(16) WeightTable {
  std::uint8_t weights[16];
};

}  // namespace alignment::lane_search
