// Length equalisation: brings both sequences to one length with gap symbols.
#pragma once

#include "core/run_state.h"

namespace alignment {

// Appends GapSymbols to the end of the shorter of FirstSequence and
// SecondSequence until both are equally long.
void EqualizeLengths(core::RunState& state);

}  // namespace alignment
