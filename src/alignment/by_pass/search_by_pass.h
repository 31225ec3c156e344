// The search by pass: the same answer as SearchArrangements one pass at a
// time, on one lane, leaving out the scans that the bound of their pass's
// state shows cannot change the result. It is the search that finds where
// the best candidate of a pass stands, a reference for the lane search, and
// what the lane search falls back on where its lanes cannot take a pair.
#pragma once

#include "alignment/model/procedure.h"
#include "core/run_state.h"

namespace alignment {

void SearchArrangementsByPass(core::RunState& state);

// SearchArrangementsByPass, telling `progress` as it goes when there is one.
void SearchArrangementsByPass(core::RunState& state, SearchProgress* progress);

}  // namespace alignment
