// The dialogue that reads the two sequences.
#pragma once

#include "console/console_streams.h"
#include "core/run_state.h"

// Sets the run's starting values, then prompts for and reads FirstSequence
// and SecondSequence, each prompt followed by an empty line once answered.
void ReadSequences(RunState& state, console::ConsoleStreams& streams);
