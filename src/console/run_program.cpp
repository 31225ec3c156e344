#include "console/run_program.h"

#include <cstdlib>
#include <new>

#include "alignment/equalize_lengths.h"
#include "alignment/search.h"
#include "console/dialogue.h"
#include "console/error_report.h"
#include "console/report.h"
#include "core/run_state.h"

namespace console {

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

template <typename Function>
std::uintptr_t CodeAddress(Function* function) {
  return reinterpret_cast<std::uintptr_t>(function);
}

// Writes out the held output, then the report on standard error. Needs no
// memory of the heap's, so that it also serves when there is none left.
int EndOnFailure(ConsoleStreams& streams, std::string_view class_name, std::uintptr_t location,
                 std::string_view message) noexcept {
  streams.FlushAfterFailure();
  ConsoleDevice& device = streams.device();
  const auto offset = static_cast<std::uint32_t>(location - device.LoadAddress());
  device.WriteErrorReport(FormatErrorReport(class_name, device.ModuleFileName(), offset, message).View());
  return kExitFailure;
}

// Memory set aside for the whole run and given back the moment the heap runs
// out. The shortage is thrown only after that, so that the exception has
// somewhere to live even when the runtime could set none aside for it.
constexpr std::size_t kReserveSize = 16 * 1024;
char* memory_reserve = nullptr;

void ReleaseReserveAndThrow() {
  std::free(memory_reserve);
  memory_reserve = nullptr;
  throw std::bad_alloc();
}

// Holds the reserve while a run lasts.
class MemoryReserve {
 public:
  // The reserve is taken from malloc, which never throws (the runtime's
  // operator new that does not throw throws inside), and before the handler
  // is in place.
  MemoryReserve()
      : held_((memory_reserve = static_cast<char*>(std::malloc(kReserveSize))) != nullptr),
        previous_handler_(std::set_new_handler(&ReleaseReserveAndThrow)) {}
  ~MemoryReserve() {
    std::free(memory_reserve);
    memory_reserve = nullptr;
    std::set_new_handler(previous_handler_);
  }
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  bool held() const { return held_; }

 private:
  bool held_;
  std::new_handler previous_handler_;
};

constexpr std::string_view kOutOfMemoryClass = "EOutOfMemory";
constexpr std::string_view kOutOfMemoryMessage = "Out of memory";

}  // namespace

int RunProgram(ConsoleDevice& device, ProgressTerminal& terminal) {
  const MemoryReserve reserve;
  ConsoleStreams streams(device);
  core::RunState state;
  // The phase under way, to locate a shortage of memory.
  std::uintptr_t phase = CodeAddress(&ReadSequences);
  // Without the reserve or the input block the heap may have nothing left for
  // an exception either: this shortage is reported without throwing.
  if (!reserve.held() || !streams.HasInputBlock()) {
    return EndOnFailure(streams, kOutOfMemoryClass, phase, kOutOfMemoryMessage);
  }
  try {
    ReadSequences(state, streams);
    phase = CodeAddress(&alignment::EqualizeLengths);
    alignment::EqualizeLengths(state);
    phase = CodeAddress<void(core::RunState&, alignment::SearchProgress&)>(&alignment::SearchArrangements);
    {
      // The line is erased before the report follows.
      SearchProgressLine progress(terminal);
      alignment::SearchArrangements(state, progress);
    }
    phase = CodeAddress(&PrintResult);
    PrintResult(state, streams);
    streams.Finish();
  } catch (const ConsoleFailure& failure) {
    return EndOnFailure(streams, "EInOutError", failure.location, IoErrorMessage(failure.code).View());
  } catch (const std::bad_alloc&) {
    return EndOnFailure(streams, kOutOfMemoryClass, phase, kOutOfMemoryMessage);
  }
  return kExitSuccess;
}

}  // namespace console
