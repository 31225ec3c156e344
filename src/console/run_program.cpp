#include "console/run_program.h"

#include <new>

#include "alignment/equalize_lengths.h"
#include "alignment/search.h"
#include "console/dialogue.h"
#include "console/error_report.h"
#include "console/report.h"
#include "core/run_state.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

template <typename Function>
std::uintptr_t CodeAddress(Function* function) {
  return reinterpret_cast<std::uintptr_t>(function);
}

// Writes out the held output, then the report on standard error.
int EndOnFailure(console::ConsoleStreams& streams, std::string_view class_name, std::uintptr_t location,
                 std::string_view message) {
  streams.FlushAfterFailure();
  console::ConsoleDevice& device = streams.device();
  const auto offset = static_cast<std::uint32_t>(location - device.LoadAddress());
  device.WriteErrorReport(console::FormatErrorReport(class_name, device.ModuleFileName(), offset, message));
  return kExitFailure;
}

}  // namespace

int RunProgram(console::ConsoleDevice& device, console::ProgressTerminal& terminal) {
  console::ConsoleStreams streams(device);
  RunState state;
  // The phase under way, to locate a shortage of memory.
  std::uintptr_t phase = CodeAddress(&ReadSequences);
  try {
    ReadSequences(state, streams);
    phase = CodeAddress(&EqualizeLengths);
    EqualizeLengths(state);
    phase = CodeAddress<void(RunState&, SearchProgress&)>(&SearchArrangements);
    {
      // The line is erased before the report follows.
      console::SearchProgressLine progress(terminal);
      SearchArrangements(state, progress);
    }
    phase = CodeAddress(&PrintResult);
    PrintResult(state, streams);
    streams.Finish();
  } catch (const console::ConsoleFailure& failure) {
    return EndOnFailure(streams, "EInOutError", failure.location, console::IoErrorMessage(failure.code));
  } catch (const std::bad_alloc&) {
    // Free what the run holds first: the report itself needs a little memory.
    state = RunState{};
    return EndOnFailure(streams, "EOutOfMemory", phase, "Out of memory");
  }
  return kExitSuccess;
}
