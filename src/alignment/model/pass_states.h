// What every search shares: where a candidate stands in the order of
// generation, the states that the passes start from, and the record a search
// leaves once it knows its result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/run_state.h"

namespace alignment {

// Candidate (pass, j, k): pass `pass`, exchange j on SecondSequence, then
// exchanges 1..k on the copy. Each runs from 1 to n.
struct CandidatePosition {
  std::size_t pass;
  std::size_t j;
  std::size_t k;
};

// Character m (1 <= m <= n) of the state that pass `pass` starts from, for
// n >= 2: the padded sequence's first character stays in front, and the rest
// of it is turned pass - 1 places to the left.
inline char StateCharacter(const core::Sequence& padded, std::size_t pass, std::size_t m) {
  if (m == 1) return padded[0];
  return padded[1 + (m - 2 + pass - 1) % (padded.size() - 1)];
}

// The state that pass `pass` starts from, for n >= 2.
core::Sequence PassStart(const core::Sequence& padded, std::size_t pass);

// The score of the state that pass `pass` starts from, in weights raised by
// 2, for n >= 2.
std::int64_t RaisedStateScore(const core::Sequence& first, const core::Sequence& padded, std::size_t pass);

// Leaves the record as the literal procedure does, for n >= 2, given its
// first best candidate and that candidate's score.
void RecordSearchResult(core::RunState& state, CandidatePosition best, std::int32_t score);

}  // namespace alignment
