// A probe by shared words: which state's diagonal a long related pair
// follows, found from words of the first sequence that the second holds,
// at a cost that grows with n rather than with n * n.
#pragma once

#include <cstddef>

#include "core/sequence.h"

namespace alignment {

// Words of the first sequence the probe looks for, spread evenly over it.
inline constexpr std::size_t kProbeWords = 4096;

// The length of the probe's words for a pair of length n over `characters`
// distinct characters: long enough that words which the second sequence
// holds by chance are few against n * kProbeWords places they could stand;
// 0 where no such word fits (a single character, or too short a pair).
std::size_t ProbeWordLength(std::size_t n, std::size_t characters);

// The state (1 <= q <= n - 1, n >= 3) whose diagonal pairs the most of the
// probe's words of `first` with equal words of `padded` (state q pairs
// A(i) with T(i) as StateCharacter gives it, for i >= 2), the first of them
// on a tie, and how many it pairs; state 0 where none is paired. A word
// that the first sequence's probed words hold twice or more is left out: in
// a periodic pair each would pair with every period's state alike.
struct ProbedState {
  std::size_t state;
  std::size_t pairings;
};
ProbedState WordProbeState(const core::Sequence& first, const core::Sequence& padded);

}  // namespace alignment
