// The platform functions on Windows, over the Win32 console and file API.
#include <windows.h>

#include <algorithm>

#include "platform/platform.h"

namespace platform {
namespace {

// Reported when a write reports success yet moves nothing.
constexpr std::uint32_t kWriteFault = ERROR_WRITE_FAULT;

// Reads from a console are kept well below the size at which some versions
// of the console host refuse them.
constexpr std::size_t kLongestRead = 32 * 1024;

// The handle of a standard stream, or null when the process has none.
HANDLE StandardHandle(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Writes all of `bytes` to `handle`, going on after partial writes. On
// failure `error` holds GetLastError() of the failing call, taken right after
// it.
Transfer WriteAll(HANDLE handle, const char* bytes, std::size_t size) {
  Transfer result;
  while (result.bytes < size) {
    const DWORD request = static_cast<DWORD>(std::min<std::size_t>(size - result.bytes, MAXDWORD));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes + result.bytes, request, &written, nullptr)) {
      result.error = ::GetLastError();
      break;
    }
    if (written == 0) {
      result.error = kWriteFault;
      break;
    }
    result.bytes += written;
  }
  return result;
}

}  // namespace

void PrepareProcess() {
  // Nothing to do: a failed write on Windows comes back as an error code.
}

Transfer ReadStandardInput(char* buffer, std::size_t capacity) {
  const HANDLE input = StandardHandle(STD_INPUT_HANDLE);
  if (input == nullptr) return Transfer{0, kInputUnavailable};
  DWORD got = 0;
  if (!::ReadFile(input, buffer, static_cast<DWORD>(std::min(capacity, kLongestRead)), &got, nullptr)) {
    const DWORD error = ::GetLastError();
    // A pipe whose writer has closed it has come to the end of its data.
    if (error == ERROR_BROKEN_PIPE) return Transfer{0, 0};
    return Transfer{0, error};
  }
  return Transfer{got, 0};
}

Transfer WriteStandardOutput(const char* bytes, std::size_t size) {
  const HANDLE output = StandardHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr) return Transfer{0, kOutputUnavailable};
  return WriteAll(output, bytes, size);
}

OutputKindQuery QueryStandardOutputKind() {
  const HANDLE output = StandardHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr) return OutputKindQuery{OutputKind::FileOrPipe, kOutputUnavailable};
  switch (::GetFileType(output)) {
    case FILE_TYPE_CHAR:
      return OutputKindQuery{OutputKind::CharacterDevice, 0};
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
      return OutputKindQuery{OutputKind::FileOrPipe, 0};
    default:
      return OutputKindQuery{OutputKind::FileOrPipe, kOutputUnavailable};
  }
}

bool WriteStandardError(std::string_view text) {
  const HANDLE error = StandardHandle(STD_ERROR_HANDLE);
  if (error == nullptr) return false;
  std::string oem(text);
  ::CharToOemBuffA(oem.c_str(), oem.data(), static_cast<DWORD>(oem.size()));
  return WriteAll(error, oem.data(), oem.size()).error == 0;
}

bool StandardErrorIsForegroundConsole() {
  // Only a console handle has a console mode (the NUL device is a character
  // device too); a console has no background.
  const HANDLE error = StandardHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return error != nullptr && ::GetConsoleMode(error, &mode);
}

std::uint64_t MonotonicMilliseconds() { return ::GetTickCount64(); }

std::string ModuleFileName() {
  char path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
  const std::string_view full(path, length < sizeof path ? length : 0);
  const std::size_t separator = full.find_last_of("\\/");
  return std::string(separator == std::string_view::npos ? full : full.substr(separator + 1));
}

std::uintptr_t LoadAddress() { return reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(nullptr)); }

void ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace platform
