// The search by pass, and what the lane search takes from it: where a
// candidate stands in the order of generation, the scan that finds the first
// candidate of one pass reaching a score, and the record a search leaves
// once it knows its result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "alignment/search.h"
#include "core/run_state.h"

namespace alignment {

// Candidate (pass, j, k): pass `pass`, exchange j on SecondSequence, then
// exchanges 1..k on the copy. Each runs from 1 to n.
struct CandidatePosition {
  std::size_t pass;
  std::size_t j;
  std::size_t k;
};

// For n >= 2 and 1 <= pass <= n - 1: the first candidate of pass `pass` to
// reach `score` against `first`, which must be the pass's highest score.
CandidatePosition LocateInPass(const core::Sequence& first, const core::Sequence& padded, std::size_t pass,
                               std::int32_t score);

// Leaves the record as the literal procedure does, for n >= 2, given its
// first best candidate and that candidate's score.
void RecordSearchResult(core::RunState& state, CandidatePosition best, std::int32_t score);

// SearchArrangementsByPass, telling `progress` after each pass when there is
// one.
void SearchArrangementsByPass(core::RunState& state, SearchProgress* progress);

}  // namespace alignment
