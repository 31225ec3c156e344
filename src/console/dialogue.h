// The dialogue that reads the two sequences.
#pragma once

#include "console/console_streams.h"
#include "core/run_state.h"

namespace console {

// Sets the run's starting values, then prompts for and reads FirstSequence
// and SecondSequence, each prompt followed by an empty line once answered.
void ReadSequences(core::RunState& state, ConsoleStreams& streams);

}  // namespace console
