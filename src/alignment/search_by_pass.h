// The search by pass, which the lane search falls back on where its lanes
// cannot take a pair.
#pragma once

#include "alignment/search.h"
#include "core/run_state.h"

namespace alignment {

// SearchArrangementsByPass, telling `progress` as it goes when there is one.
void SearchArrangementsByPass(core::RunState& state, SearchProgress* progress);

}  // namespace alignment
