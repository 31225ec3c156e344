// The driver: runs the phases in their fixed order on the run's one record.
#pragma once

#include "console/console_streams.h"
#include "console/search_progress.h"

namespace console {

// Reads the two sequences, equalises their lengths, searches the
// arrangements and prints the result, all through `device`, showing the
// progress of a long search on `terminal`. Returns the exit status: 0 after a
// normal run, 1 after a failed read or write (reported on standard error) or
// when memory for the sequences ran out.
int RunProgram(ConsoleDevice& device, ProgressTerminal& terminal);

}  // namespace console
