#include <dlfcn.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/terminal_sequences.h"

namespace platform {
namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

struct ErrnoTranslation {
  int errnum;
  std::uint32_t code;
};

// errno values that mean what a code of the message table means, and those
// whose own numbers collide with it: these take the code of the same
// condition on Windows where there is one, otherwise that of a device I/O
// error. One translation a line:
// clang-format off
constexpr ErrnoTranslation kTranslations[] = {
    {ENOENT, error_code::kFileNotFound},
    {EMFILE, error_code::kTooManyOpenFiles},
    {ENFILE, error_code::kTooManyOpenFiles},
    {EACCES, error_code::kAccessDenied},
    {EPERM, error_code::kAccessDenied},
    {ENOSPC, error_code::kDiskFull},
    {ESRCH, error_code::kDeviceIoError},
    {EIO, error_code::kDeviceIoError},
    {ENETDOWN, error_code::kNetworkDown},
    {ENETUNREACH, error_code::kNetworkUnreachable},
    {ECONNRESET, error_code::kConnectionReset},
    {ENOBUFS, error_code::kNoBufferSpace},
    {EISCONN, error_code::kAlreadyConnected},
};
// clang-format on

// Turns the errno of a failed transfer into the program's error code.
// `closed_code` is the code for a stream that is not open for this transfer.
std::uint32_t TranslateErrno(int errnum, std::uint32_t closed_code) {
  if (errnum == EBADF) return closed_code;
  for (const ErrnoTranslation& translation : kTranslations) {
    if (translation.errnum == errnum) return translation.code;
  }
  return static_cast<std::uint32_t>(errnum);
}

// What follows a transfer on `descriptor` that failed with `error`: 0 when it
// is to be repeated, otherwise the errno to report. An interrupted call is
// repeated at once. A descriptor that whoever opened it left non-blocking
// says it is not ready instead of waiting; poll waits until it is ready for
// `events` (or has failed, which the repeated call then reports).
int PrepareRetry(int descriptor, short events, int error) {
  if (error == EINTR) return 0;
  if (error != EAGAIN && error != EWOULDBLOCK) return error;
  pollfd awaited{descriptor, events, 0};
  while (::poll(&awaited, 1, -1) < 0) {
    const int poll_error = errno;
    if (poll_error != EINTR) return poll_error;
  }
  return 0;
}

// Writes all of `bytes` to `descriptor`, retrying interrupted calls and going
// on after partial ones. On failure `error` holds the errno of the failing
// call, taken right after it.
struct RawWrite {
  std::size_t bytes = 0;
  int error = 0;
};

RawWrite WriteAll(int descriptor, const char* bytes, std::size_t size) {
  RawWrite result;
  while (result.bytes < size) {
    const ssize_t written = ::write(descriptor, bytes + result.bytes, size - result.bytes);
    if (written > 0) {
      result.bytes += static_cast<std::size_t>(written);
    } else if (written == 0) {
      // A write that moves nothing without saying why will not move anything
      // if repeated either.
      result.error = EIO;
      break;
    } else if (const int error = PrepareRetry(descriptor, POLLOUT, errno); error != 0) {
      result.error = error;
      break;
    }
  }
  return result;
}

// The bytes an interrupt writes, in a buffer of their own, made ready while
// the progress line shows. Screens taller than kClearedRowsAtMost rows are
// cleared that many rows down.
constexpr unsigned kClearedRowsAtMost = 1024;

struct InterruptBytes {
  char bytes[8 * kClearedRowsAtMost];  // 7 a row
  std::size_t size = 0;

  // Makes them the clear of standard error's screen from the cursor, as it
  // is now, after the terminal's wrap put on again: a write of the line that
  // the interrupt cut short may have left it off. False when the screen's
  // height cannot be told.
  bool PrepareClear() {
    winsize screen{};
    if (::ioctl(kStandardError, TIOCGWINSZ, &screen) != 0) return false;
    const unsigned rows = std::min<unsigned>(screen.ws_row, kClearedRowsAtMost);
    const std::string clear = terminal_sequences::Unwrapped({}) + terminal_sequences::ClearFromCursor(rows);
    if (clear.size() > sizeof bytes) return false;
    size = clear.copy(bytes, sizeof bytes);
    return true;
  }
};

// What an interrupt writes before the process ends: one of two clears, the
// other made ready meanwhile, published whole by its index (-1: none). The
// interrupt comes on the thread that makes them ready, so it never finds the
// published one half made.
InterruptBytes interrupt_clears[2];
std::atomic<int> interrupt_clear_index{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in the interrupt's handler");

// Writes the published clear, then raises the interrupt again, which the
// default action now meets: the process ends as it would have without the
// handler. Only writes of bytes made ready before, which are safe in a
// handler.
extern "C" void ClearScreenThenInterrupt(int signal_number) {
  const int published = interrupt_clear_index.load(std::memory_order_acquire);
  if (published >= 0) {
    WriteAll(kStandardError, interrupt_clears[published].bytes, interrupt_clears[published].size);
  }
  ::raise(signal_number);
}

// Puts ClearScreenThenInterrupt before the default action of an interrupt;
// leaves one that the process was started ignoring ignored. SA_RESETHAND
// puts the default action back as the handler starts, and SA_NODEFER leaves
// the interrupt unblocked in it, so that the one it raises ends the process.
void CatchInterrupts() {
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction catching {};
  catching.sa_handler = &ClearScreenThenInterrupt;
  sigemptyset(&catching.sa_mask);
  catching.sa_flags = SA_RESETHAND | SA_NODEFER;
  ::sigaction(SIGINT, &catching, nullptr);
}

// The executable's path as the process found it at its start, and where its
// file name begins; kept in place so that taking it needs no memory.
struct ModulePath {
  char path[PATH_MAX];
  std::size_t length = 0;
  std::size_t name_start = 0;
};

ModulePath module_path;

// The name the program is installed under, for a report that could find no
// other.
constexpr std::string_view kProgramName = "alinhamento";

}  // namespace

void PrepareProcess() {
  // A reader that has gone and a file size limit are failed writes to report,
  // not reasons to die.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  CatchInterrupts();
  // The link names the running file only until that file is deleted or
  // replaced, so it is read now. readlink opens no descriptor, so a closed
  // standard stream is not reused.
  const ssize_t length = ::readlink("/proc/self/exe", module_path.path, sizeof module_path.path);
  std::string_view full;
  if (length > 0 && static_cast<std::size_t>(length) < sizeof module_path.path) {
    full = std::string_view(module_path.path, static_cast<std::size_t>(length));
  } else {
    full = std::string_view(program_invocation_name).substr(0, sizeof module_path.path);
    full.copy(module_path.path, full.size());
  }
  module_path.length = full.size();
  const std::size_t slash = full.rfind('/');
  module_path.name_start = slash == std::string_view::npos ? 0 : slash + 1;
}

Transfer ReadStandardInput(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(kStandardInput, buffer, capacity);
    if (got >= 0) return Transfer{static_cast<std::size_t>(got), 0};
    const int error = PrepareRetry(kStandardInput, POLLIN, errno);
    if (error != 0) return Transfer{0, TranslateErrno(error, error_code::kInputUnavailable)};
  }
}

Transfer WriteStandardOutput(const char* bytes, std::size_t size) {
  const RawWrite written = WriteAll(kStandardOutput, bytes, size);
  return Transfer{written.bytes,
                  written.error == 0 ? 0 : TranslateErrno(written.error, error_code::kOutputUnavailable)};
}

OutputKindQuery QueryStandardOutputKind() {
  struct stat status {};
  if (::fstat(kStandardOutput, &status) != 0) {
    return OutputKindQuery{OutputKind::FileOrPipe, error_code::kOutputUnavailable};
  }
  return OutputKindQuery{S_ISCHR(status.st_mode) ? OutputKind::CharacterDevice : OutputKind::FileOrPipe, 0};
}

bool WriteStandardError(std::string_view text) {
  return WriteAll(kStandardError, text.data(), text.size()).error == 0;
}

bool StandardErrorIsForegroundConsole() {
  // A terminal that names itself dumb, or nothing, can be sent no cursor
  // control, without which a line cannot be kept from leaving rows behind.
  const char* const terminal = std::getenv("TERM");
  if (terminal == nullptr || std::string_view(terminal).empty() || std::string_view(terminal) == "dumb") {
    return false;
  }
  // tcgetpgrp fails for anything but the process's controlling terminal.
  return ::tcgetpgrp(kStandardError) == ::getpgrp();
}

bool WriteStandardErrorUnwrapped(std::string_view text) {
  const std::string framed = terminal_sequences::Unwrapped(text);
  return WriteAll(kStandardError, framed.data(), framed.size()).error == 0;
}

std::size_t StandardErrorTypedBytes() {
  // In canonical mode a terminal counts only the bytes of complete lines as
  // waiting; with echo on, each line's end moved its cursor down a row.
  termios modes{};
  if (::tcgetattr(kStandardError, &modes) != 0) return 0;
  if ((modes.c_lflag & ICANON) == 0 || (modes.c_lflag & (ECHO | ECHONL)) == 0) return 0;
  int waiting = 0;
  if (::ioctl(kStandardError, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<std::size_t>(waiting);
}

bool ClearStandardErrorRowAbove() {
  using terminal_sequences::kClearRowAbove;
  return WriteAll(kStandardError, kClearRowAbove.data(), kClearRowAbove.size()).error == 0;
}

std::size_t StandardErrorColumns() {
  winsize size{};
  if (::ioctl(kStandardError, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool ClearStandardErrorFromCursor() {
  winsize size{};
  if (::ioctl(kStandardError, TIOCGWINSZ, &size) != 0) return false;
  const std::string clear = terminal_sequences::ClearFromCursor(size.ws_row);
  return WriteAll(kStandardError, clear.data(), clear.size()).error == 0;
}

void SetClearStandardErrorOnInterrupt(bool clear) {
  if (!clear) {
    interrupt_clear_index.store(-1, std::memory_order_release);
    return;
  }
  const int next = interrupt_clear_index.load(std::memory_order_relaxed) == 0 ? 1 : 0;
  const bool ready = interrupt_clears[next].PrepareClear();
  interrupt_clear_index.store(ready ? next : -1, std::memory_order_release);
}

std::uint64_t MonotonicMilliseconds() {
  // The coarse clock is read from memory the kernel shares, with no system call.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

std::string_view ModuleFileName() {
  const std::string_view name =
      std::string_view(module_path.path, module_path.length).substr(module_path.name_start);
  return name.empty() ? kProgramName : name;
}

std::uintptr_t LoadAddress() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&LoadAddress), &info) == 0) return 0;
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

void ExitProcess(int status) { std::exit(status); }

}  // namespace platform
