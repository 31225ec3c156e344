// The search by pass, and what the lane search takes from it: the scan that
// finds the first candidate of one pass reaching a score.
#pragma once

#include <cstddef>
#include <cstdint>

#include "alignment/pass_states.h"
#include "alignment/search.h"
#include "core/run_state.h"

namespace alignment {

// For n >= 2 and 1 <= pass <= n - 1: the first candidate of pass `pass` to
// reach `score` against `first`, which must be the pass's highest score.
CandidatePosition LocateInPass(const core::Sequence& first, const core::Sequence& padded, std::size_t pass,
                               std::int32_t score);

// SearchArrangementsByPass, telling `progress` as it goes when there is one.
void SearchArrangementsByPass(core::RunState& state, SearchProgress* progress);

}  // namespace alignment
