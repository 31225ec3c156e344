#include "console/console_streams.h"
#include "platform/platform.h"

namespace console {
namespace {

class SystemConsoleDevice final : public ConsoleDevice {
 public:
  platform::Transfer ReadInput(char* buffer, std::size_t capacity) override {
    return platform::ReadStandardInput(buffer, capacity);
  }
  platform::Transfer WriteOutput(const char* bytes, std::size_t size) override {
    return platform::WriteStandardOutput(bytes, size);
  }
  platform::OutputKindQuery QueryOutputKind() override { return platform::QueryStandardOutputKind(); }
  void WriteErrorReport(std::string_view text) override { platform::WriteStandardError(text); }
  std::string ModuleFileName() override { return platform::ModuleFileName(); }
  std::uintptr_t LoadAddress() override { return platform::LoadAddress(); }
};

}  // namespace

ConsoleDevice& SystemDevice() {
  static SystemConsoleDevice device;
  return device;
}

}  // namespace console
