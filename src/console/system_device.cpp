/*
 * Joins the console code to the platform layer through two stateless adapters, one for the run's
 * transfers and error report, one for the progress line, each handed out as a single shared
 * instance.
 */
#include "console/console_streams.h"
#include "console/search_progress.h"
#include "platform/platform.h"

namespace console {
namespace {

class SystemConsoleDevice final : public ConsoleDevice {
 public:
  // ConsoleStreams throws on a nonzero error and takes zero bytes without one as the end of the
  // data, so the result goes back untouched.
  platform::Transfer ReadInput(char* buffer, std::size_t capacity) override {
    return platform::ReadStandardInput(buffer, capacity);
  }
  platform::Transfer WriteOutput(const char* bytes, std::size_t size) override {
    return platform::WriteStandardOutput(bytes, size);
  }
  platform::OutputKindQuery QueryOutputKind() override { return platform::QueryStandardOutputKind(); }
  void WriteErrorReport(std::string_view text) override { platform::WriteStandardError(text); }
  std::string_view ModuleFileName() override { return platform::ModuleFileName(); }
  // EndOnFailure subtracts this from a code address, so that the report gives an offset from it.
  std::uintptr_t LoadAddress() override { return platform::LoadAddress(); }
};

class StandardErrorTerminal final : public ProgressTerminal {
 public:
  bool IsWatched() override { return platform::StandardErrorIsForegroundConsole(); }
  std::size_t Columns() override { return platform::StandardErrorColumns(); }
  std::uint64_t NowMilliseconds() override { return platform::MonotonicMilliseconds(); }
  bool Write(std::string_view text) override { return platform::WriteStandardErrorUnwrapped(text); }
  bool ClearFromCursor() override { return platform::ClearStandardErrorFromCursor(); }
  std::size_t TypedBytes() override { return platform::StandardErrorTypedBytes(); }
  bool ClearRowAbove() override { return platform::ClearStandardErrorRowAbove(); }
  void SetClearOnInterrupt(bool clear) override { platform::SetClearStandardErrorOnInterrupt(clear); }
};

}  // namespace

ConsoleDevice& SystemDevice() {
  // Built on the first call and kept until the program exits, so the reference ConsoleStreams
  // holds outlives it.
  static SystemConsoleDevice device;
  return device;
}

ProgressTerminal& SystemProgressTerminal() {
  static StandardErrorTerminal terminal;
  return terminal;
}

}  // namespace console
