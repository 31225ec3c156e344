// The framed report of the result.
#pragma once

#include "console/console_streams.h"
#include "core/run_state.h"

namespace console {

// Writes the thirteen report lines, then reads one line and discards it, so
// that the report stays on screen until the user presses Enter.
void PrintResult(const core::RunState& state, ConsoleStreams& streams);

}  // namespace console
