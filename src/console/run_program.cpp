#include "console/run_program.h"

#include <new>

#include "alignment/equalize_lengths.h"
#include "alignment/search.h"
#include "console/dialogue.h"
#include "console/error_report.h"
#include "console/report.h"
#include "console/run_state.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

template <typename Function>
std::uintptr_t CodeAddress(Function* function) {
  return reinterpret_cast<std::uintptr_t>(function);
}

// Writes out the held output, then the report on standard error. Needs no
// memory of the heap's, so that it also serves when there is none left.
int EndOnFailure(console::ConsoleStreams& streams, std::string_view class_name, std::uintptr_t location,
                 std::string_view message) noexcept {
  streams.FlushAfterFailure();
  console::ConsoleDevice& device = streams.device();
  const auto offset = static_cast<std::uint32_t>(location - device.LoadAddress());
  device.WriteErrorReport(
      console::FormatErrorReport(class_name, device.ModuleFileName(), offset, message).View());
  return kExitFailure;
}

constexpr std::string_view kOutOfMemoryClass = "EOutOfMemory";
constexpr std::string_view kOutOfMemoryMessage = "Out of memory";

}  // namespace

int RunProgram(console::ConsoleDevice& device, console::ProgressTerminal& terminal) {
  console::ConsoleStreams streams(device);
  RunState state;
  // The phase under way, to locate a shortage of memory.
  std::uintptr_t phase = CodeAddress(&ReadSequences);
  // Without even the input block the heap may have nothing left for an
  // exception either: this shortage is reported without throwing.
  if (!streams.HasInputBlock()) return EndOnFailure(streams, kOutOfMemoryClass, phase, kOutOfMemoryMessage);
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
    return EndOnFailure(streams, "EInOutError", failure.location, console::IoErrorMessage(failure.code).View());
  } catch (const std::bad_alloc&) {
    return EndOnFailure(streams, kOutOfMemoryClass, phase, kOutOfMemoryMessage);
  }
  return kExitSuccess;
}
