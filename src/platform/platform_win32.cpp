// The platform functions on Windows, over the Win32 console and file API.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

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

// The longest path Windows allows is 32,767 UTF-16 units; in the ANSI code
// page each may take two bytes.
constexpr DWORD kLongestModulePath = 2 * 32768;

// Text is converted to the console's code page through a buffer of this size
// on the stack, so that a report needs no memory of the heap's.
constexpr std::size_t kConversionChunk = 256;

// How many bytes from the start of `text`, at most `limit`, hold whole
// characters of the ANSI code page, so that a conversion in pieces does not
// cut a two-byte character in two.
std::size_t WholeCharacters(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t taken = 0;
  for (;;) {
    const std::size_t next = taken + (::IsDBCSLeadByte(static_cast<BYTE>(text[taken])) ? 2 : 1);
    if (next > limit) return taken;
    taken = next;
  }
}

// The executable's path as the process found it at its start, and where its
// file name begins.
struct ModulePath {
  std::unique_ptr<char[]> path;
  std::size_t length = 0;
  std::size_t name_start = 0;
};

ModulePath module_path;

// The name the program is installed under, for a report that could find no
// other.
constexpr std::string_view kProgramName = "alinhamento.exe";

// Whether an interrupt clears the screen from the cursor first; read on the
// thread the console starts for its handlers.
std::atomic<bool> clear_on_interrupt{false};

BOOL WINAPI ClearScreenOnInterrupt(DWORD event);

}  // namespace

void PrepareProcess() {
  // A process started with Ctrl-C ignored is not sent it: the handler then
  // never runs.
  ::SetConsoleCtrlHandler(&ClearScreenOnInterrupt, TRUE);
  // A failed write on Windows comes back as an error code; only the module's
  // path is to be noted. GetModuleFileNameA cuts a path longer than its
  // buffer, so the buffer grows until the whole path fits; without the memory
  // for it ModuleFileName gives the program's own name.
  for (DWORD capacity = MAX_PATH; capacity <= kLongestModulePath; capacity *= 2) {
    std::unique_ptr<char[]> path(new (std::nothrow) char[capacity]);
    if (!path) return;
    const DWORD length = ::GetModuleFileNameA(nullptr, path.get(), capacity);
    if (length == 0) return;
    if (length < capacity) {
      const std::string_view full(path.get(), length);
      const std::size_t separator = full.find_last_of("\\/");
      module_path.name_start = separator == std::string_view::npos ? 0 : separator + 1;
      module_path.length = length;
      module_path.path = std::move(path);
      return;
    }
  }
}

Transfer ReadStandardInput(char* buffer, std::size_t capacity) {
  const HANDLE input = StandardHandle(STD_INPUT_HANDLE);
  if (input == nullptr) return Transfer{0, error_code::kInputUnavailable};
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
  if (output == nullptr) return Transfer{0, error_code::kOutputUnavailable};
  return WriteAll(output, bytes, size);
}

OutputKindQuery QueryStandardOutputKind() {
  const HANDLE output = StandardHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr) return OutputKindQuery{OutputKind::FileOrPipe, error_code::kOutputUnavailable};
  switch (::GetFileType(output)) {
    case FILE_TYPE_CHAR:
      return OutputKindQuery{OutputKind::CharacterDevice, 0};
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
      return OutputKindQuery{OutputKind::FileOrPipe, 0};
    default:
      return OutputKindQuery{OutputKind::FileOrPipe, error_code::kOutputUnavailable};
  }
}

bool WriteStandardError(std::string_view text) {
  const HANDLE error = StandardHandle(STD_ERROR_HANDLE);
  if (error == nullptr) return false;
  char oem[kConversionChunk];
  while (!text.empty()) {
    const std::size_t taken = WholeCharacters(text, sizeof oem);
    ::CharToOemBuffA(text.data(), oem, static_cast<DWORD>(taken));
    if (WriteAll(error, oem, taken).error != 0) return false;
    text.remove_prefix(taken);
  }
  return true;
}

bool StandardErrorIsForegroundConsole() {
  // Only a console handle has a console mode (the NUL device is a character
  // device too); a console has no background.
  const HANDLE error = StandardHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return error != nullptr && ::GetConsoleMode(error, &mode);
}

bool WriteStandardErrorUnwrapped(std::string_view text) {
  // The console's wrap at the end of a row is off while the text is written,
  // and as it was after it.
  const HANDLE error = StandardHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == nullptr || !::GetConsoleMode(error, &mode)) return WriteStandardError(text);
  ::SetConsoleMode(error, mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
  const bool written = WriteStandardError(text);
  ::SetConsoleMode(error, mode);
  return written;
}

std::size_t StandardErrorTypedBytes() {
  // A console echoes typing only into a read in progress, and standard input
  // is not being read during the search.
  return 0;
}

bool ClearStandardErrorRowAbove() {
  const HANDLE error = StandardHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (error == nullptr || !::GetConsoleScreenBufferInfo(error, &info)) return false;
  if (info.dwCursorPosition.Y == 0) return true;
  const COORD row_above{0, static_cast<SHORT>(info.dwCursorPosition.Y - 1)};
  DWORD filled = 0;
  return ::FillConsoleOutputCharacterA(error, ' ', static_cast<DWORD>(info.dwSize.X), row_above, &filled) !=
             0 &&
         ::SetConsoleCursorPosition(error, COORD{0, info.dwCursorPosition.Y}) != 0;
}

std::size_t StandardErrorColumns() {
  const HANDLE error = StandardHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (error == nullptr || !::GetConsoleScreenBufferInfo(error, &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool ClearStandardErrorFromCursor() {
  const HANDLE error = StandardHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (error == nullptr || !::GetConsoleScreenBufferInfo(error, &info)) return false;
  // From the cursor to the end of the screen buffer, the rows below included.
  const DWORD cells = static_cast<DWORD>(info.dwSize.Y - info.dwCursorPosition.Y) * info.dwSize.X -
                      static_cast<DWORD>(info.dwCursorPosition.X);
  DWORD filled = 0;
  return ::FillConsoleOutputCharacterA(error, ' ', cells, info.dwCursorPosition, &filled) != 0;
}

void SetClearStandardErrorOnInterrupt(bool clear) {
  // The console's handler thread may call the console as the clear does, so
  // nothing is made ready before.
  clear_on_interrupt.store(clear);
}

namespace {

BOOL WINAPI ClearScreenOnInterrupt(DWORD event) {
  if (event == CTRL_C_EVENT && clear_on_interrupt.load()) ClearStandardErrorFromCursor();
  // Not handled: the next handler, in the end the system's own, ends the
  // process as it would have without this one.
  return FALSE;
}

}  // namespace

std::uint64_t MonotonicMilliseconds() { return ::GetTickCount64(); }

std::string_view ModuleFileName() {
  if (!module_path.path) return kProgramName;
  const std::string_view name =
      std::string_view(module_path.path.get(), module_path.length).substr(module_path.name_start);
  return name.empty() ? kProgramName : name;
}

std::uintptr_t LoadAddress() { return reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(nullptr)); }

void ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace platform
