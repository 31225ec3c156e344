// The platform functions in WebAssembly, over the JavaScript host that runs
// the program: Node.js, or the web page's terminal. The host is the object
// Module.host (platform_wasm_host.js gives one for Node.js; the page gives its
// own), and its transfers wait as a blocking system call would: where the
// host returns a promise instead (the page's reads), the program is suspended
// until it is kept (Asyncify).
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/terminal_sequences.h"

// A host's transfer returns the bytes it moved, or its error negated: the
// error numbers of the system it runs on, Linux's where the tests compare
// with the Linux build. One that returns a promise suspends the program until
// it is kept; the program then resumes by calling the import again, which
// hands back the kept value and starts nothing anew.
// clang-format off
EM_JS(int, platform_host_read, (char* buffer, std::size_t capacity), {
  const copy = function(result) {
    if (result.error) return -result.error;
    HEAPU8.set(result.bytes, buffer);
    return result.bytes.length;
  };
  return Asyncify.handleSleep(function(wakeUp) {
    const result = Module.host.read(capacity);
    if (result instanceof Promise) result.then(function(kept) { wakeUp(copy(kept)); });
    else wakeUp(copy(result));
  });
});

EM_JS(int, platform_host_write, (int descriptor, const char* bytes, std::size_t size), {
  return Asyncify.handleSleep(function(wakeUp) {
    const result = Module.host.write(descriptor, HEAPU8.subarray(bytes, bytes + size));
    if (result instanceof Promise) result.then(wakeUp);
    else wakeUp(result);
  });
});

// 1 for a character device, 0 for a file or pipe, an error negated.
EM_JS(int, platform_host_output_is_character_device, (), { return Module.host.outputIsCharacterDevice(); });
EM_JS(int, platform_host_error_is_foreground_console, (), { return Module.host.errorIsForegroundConsole() ? 1 : 0; });
// The bytes of the lines typed, echoed and not read yet; 0 where unknown.
EM_JS(int, platform_host_error_typed_bytes, (), { return Module.host.typedBytes(); });
// The screen of standard error's terminal (null when it cannot be told):
// its columns or rows; -1 when unknown.
EM_JS(int, platform_host_error_columns, (), {
  const screen = Module.host.errorScreen();
  return screen ? screen.columns : -1;
});
EM_JS(int, platform_host_error_rows, (), {
  const screen = Module.host.errorScreen();
  return screen ? screen.rows : -1;
});

// Copies the program's file name, as the host started it, into `name`;
// returns its length, which may exceed `capacity`.
EM_JS(int, platform_host_program_name, (char* name, std::size_t capacity), {
  const bytes = new TextEncoder().encode(Module.host.programName());
  HEAPU8.set(bytes.subarray(0, capacity), name);
  return bytes.length;
});
// clang-format on

namespace platform {
namespace {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Linux's numbers for the errors that the tests' hosts report and that mean
// what a code of the message table means, or that collide with it; the same
// translation as the Linux build's.
struct ErrnoTranslation {
  int errnum;
  std::uint32_t code;
};
constexpr int kBadDescriptor = 9;  // EBADF
// clang-format off
constexpr ErrnoTranslation kTranslations[] = {
    {2, error_code::kFileNotFound},         // ENOENT
    {24, error_code::kTooManyOpenFiles},    // EMFILE
    {23, error_code::kTooManyOpenFiles},    // ENFILE
    {13, error_code::kAccessDenied},        // EACCES
    {1, error_code::kAccessDenied},         // EPERM
    {28, error_code::kDiskFull},            // ENOSPC
    {3, error_code::kDeviceIoError},        // ESRCH
    {5, error_code::kDeviceIoError},        // EIO
    {100, error_code::kNetworkDown},        // ENETDOWN
    {101, error_code::kNetworkUnreachable}, // ENETUNREACH
    {104, error_code::kConnectionReset},    // ECONNRESET
    {105, error_code::kNoBufferSpace},      // ENOBUFS
    {106, error_code::kAlreadyConnected},   // EISCONN
};
// clang-format on

// Turns a host's error number into the program's error code. `closed_code`
// is the code for a stream that is not open for this transfer.
std::uint32_t TranslateErrno(int errnum, std::uint32_t closed_code) {
  if (errnum == kBadDescriptor) return closed_code;
  for (const ErrnoTranslation& translation : kTranslations) {
    if (translation.errnum == errnum) return translation.code;
  }
  return static_cast<std::uint32_t>(errnum);
}

// Writes all of `bytes` to `descriptor`, going on after partial writes. On
// failure `error` holds the host's error number of the failing write.
struct RawWrite {
  std::size_t bytes = 0;
  int error = 0;
};

RawWrite WriteAll(int descriptor, const char* bytes, std::size_t size) {
  RawWrite result;
  while (result.bytes < size) {
    const int written = platform_host_write(descriptor, bytes + result.bytes, size - result.bytes);
    if (written > 0) {
      result.bytes += static_cast<std::size_t>(written);
    } else {
      // A write that moves nothing without saying why will not move anything
      // if repeated either: reported as an I/O error, as on Linux.
      result.error = written < 0 ? -written : 5;
      break;
    }
  }
  return result;
}

bool WriteAllToStandardError(std::string_view text) {
  return WriteAll(kStandardError, text.data(), text.size()).error == 0;
}

// The name the program is installed under, for a report that could find no
// other.
constexpr std::string_view kProgramName = "alinhamento";

// The program's file name, as PrepareProcess found it.
struct ProgramName {
  char name[256];
  std::size_t length = 0;
};

ProgramName program_name;

}  // namespace

void PrepareProcess() {
  // The host neither raises signals nor moves the program: only the name is
  // to be noted. A name too long for the buffer is cut.
  const int length = platform_host_program_name(program_name.name, sizeof program_name.name);
  program_name.length = std::min(static_cast<std::size_t>(length), sizeof program_name.name);
}

Transfer ReadStandardInput(char* buffer, std::size_t capacity) {
  const int got = platform_host_read(buffer, capacity);
  if (got >= 0) return Transfer{static_cast<std::size_t>(got), 0};
  return Transfer{0, TranslateErrno(-got, error_code::kInputUnavailable)};
}

Transfer WriteStandardOutput(const char* bytes, std::size_t size) {
  const RawWrite written = WriteAll(kStandardOutput, bytes, size);
  return Transfer{written.bytes,
                  written.error == 0 ? 0 : TranslateErrno(written.error, error_code::kOutputUnavailable)};
}

OutputKindQuery QueryStandardOutputKind() {
  const int kind = platform_host_output_is_character_device();
  if (kind < 0) return OutputKindQuery{OutputKind::FileOrPipe, error_code::kOutputUnavailable};
  return OutputKindQuery{kind == 1 ? OutputKind::CharacterDevice : OutputKind::FileOrPipe, 0};
}

bool WriteStandardError(std::string_view text) { return WriteAllToStandardError(text); }

bool StandardErrorIsForegroundConsole() { return platform_host_error_is_foreground_console() == 1; }

bool WriteStandardErrorUnwrapped(std::string_view text) {
  return WriteAllToStandardError(terminal_sequences::Unwrapped(text));
}

std::size_t StandardErrorTypedBytes() {
  return static_cast<std::size_t>(std::max(platform_host_error_typed_bytes(), 0));
}

bool ClearStandardErrorRowAbove() { return WriteAllToStandardError(terminal_sequences::kClearRowAbove); }

std::size_t StandardErrorColumns() {
  return static_cast<std::size_t>(std::max(platform_host_error_columns(), 0));
}

bool ClearStandardErrorFromCursor() {
  const int rows = platform_host_error_rows();
  if (rows < 0) return false;
  return WriteAllToStandardError(terminal_sequences::ClearFromCursor(static_cast<unsigned>(rows)));
}

void SetClearStandardErrorOnInterrupt(bool) {
  // The host sends the program no interrupt: there is nothing to clear at one.
}

std::uint64_t MonotonicMilliseconds() {
  // The host's clock of the page or process, in fractions of milliseconds.
  return static_cast<std::uint64_t>(emscripten_get_now());
}

std::string_view ModuleFileName() {
  const std::string_view name(program_name.name, program_name.length);
  return name.empty() ? kProgramName : name;
}

std::uintptr_t LoadAddress() {
  // A code location is already an offset in the module's code.
  return 0;
}

void ExitProcess(int status) { std::exit(status); }

}  // namespace platform
