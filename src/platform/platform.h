// The only place that talks to the operating system. Each system has one
// implementation file (platform_posix.cpp, platform_win32.cpp,
// platform_wasm.cpp) with the same functions and the same meanings; nothing
// above this header knows which one it runs on. The control sequences that
// the terminals of Linux and of the WebAssembly hosts take are written once,
// in terminal_sequences.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The codes a failed transfer is reported with, where they are not simply the
// system's own: those the error report has a message for, those that are the
// program's own, and those that a system's error numbers are translated to
// where their own numbers would read as another entry of the message table.
namespace error_code {
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kInvalidFilename = 3;
inline constexpr std::uint32_t kTooManyOpenFiles = 4;
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kReadBeyondEndOfFile = 100;
inline constexpr std::uint32_t kDiskFull = 101;
inline constexpr std::uint32_t kInputUnavailable = 104;   // standard input cannot be opened
inline constexpr std::uint32_t kOutputUnavailable = 105;  // standard output cannot be opened or told apart
inline constexpr std::uint32_t kInvalidNumericInput = 106;
inline constexpr std::uint32_t kDeviceIoError = 1117;
inline constexpr std::uint32_t kNetworkDown = 10050;
inline constexpr std::uint32_t kNetworkUnreachable = 10051;
inline constexpr std::uint32_t kConnectionReset = 10054;
inline constexpr std::uint32_t kNoBufferSpace = 10055;
inline constexpr std::uint32_t kAlreadyConnected = 10056;
}  // namespace error_code

// The outcome of one transfer on a standard stream: the bytes moved, and the
// error code of the failed call (0 when it succeeded).
struct Transfer {
  std::size_t bytes = 0;
  std::uint32_t error = 0;
};

enum class OutputKind { CharacterDevice, FileOrPipe };

// The kind of standard output, or the error code when it cannot be told.
struct OutputKindQuery {
  OutputKind kind = OutputKind::FileOrPipe;
  std::uint32_t error = 0;
};

// Sets the process up so that failed transfers come back as error codes
// instead of ending the process by a signal, and notes the executable's file
// name for ModuleFileName. Needs no memory of the heap's on Linux.
void PrepareProcess();

// Reads up to `capacity` bytes from standard input, waiting for at least one
// (also on a stream that whoever opened it left non-blocking). Zero bytes with
// no error is the end of the data.
Transfer ReadStandardInput(char* buffer, std::size_t capacity);

// Writes all `size` bytes to standard output, going on after partial
// transfers and waiting while a stream left non-blocking is full; `bytes` says
// how many went out before a failure.
Transfer WriteStandardOutput(const char* bytes, std::size_t size);

// Whether standard output is a character device (a console or terminal) or a
// file or pipe.
OutputKindQuery QueryStandardOutputKind();

// Writes `text` to standard error, converted to the console's code page
// (plain ASCII passes unchanged). Returns whether all of it went out; a
// failure here has nowhere to be reported.
bool WriteStandardError(std::string_view text);

// Whether standard error is a terminal or console that this process is shown
// on: on Linux also only while the process is in the terminal's foreground
// process group, so that a job in the background stays silent, and only where
// the terminal takes control sequences (TERM is set and not "dumb", as it is
// in an editor's shell buffer).
bool StandardErrorIsForegroundConsole();

// Writes `text` to the terminal or console that standard error shows on so
// that it cannot wrap onto a further row, whatever the width of the window
// when it shows: where it is wider, the last column is overwritten instead.
// Returns whether all of it went out.
bool WriteStandardErrorUnwrapped(std::string_view text);

// The bytes of complete lines typed on the terminal that standard error shows
// on and not read yet, where the terminal echoes the end of each line (moving
// its cursor down a row): on Linux a terminal in canonical mode with echo. 0
// where that cannot be told or does not happen (a console echoes nothing
// while it is not being read).
std::size_t StandardErrorTypedBytes();

// Blanks the row above the cursor of the terminal or console that standard
// error shows on, the cursor then at the start of its own row. Returns whether
// that succeeded.
bool ClearStandardErrorRowAbove();

// The width in columns of the terminal or console window that standard error
// shows on, asked anew at each call; 0 when it cannot be told.
std::size_t StandardErrorColumns();

// Blanks the terminal or console that standard error shows on from the
// cursor to the end of its screen, the cursor staying where it is. Returns
// whether that succeeded.
bool ClearStandardErrorFromCursor();

// Whether an interrupt (Ctrl-C) from now on first blanks the terminal or
// console that standard error shows on from the cursor to the end of its
// screen, as ClearStandardErrorFromCursor would blank it now, before the
// process ends as the interrupt ends it by default (a process that ignores
// interrupts goes on ignoring them). Set again after each change of what the
// screen shows there: what the interrupt writes is made ready here, since at
// the interrupt no more than a write is safe. Where the screen cannot be
// told, an interrupt blanks nothing.
void SetClearStandardErrorOnInterrupt(bool clear);

// Milliseconds from an unspecified start on a clock that never goes back.
// Coarse (to a few milliseconds) and cheap enough to read very often.
std::uint64_t MonotonicMilliseconds();

// The file name, without its directory, of the executable the process was
// started from, as PrepareProcess found it: the same name even after that
// file has been deleted or replaced. The program's own name before
// PrepareProcess, and where the system tells no name (on Linux: no readable
// link to the running file, and an empty name to start it by).
std::string_view ModuleFileName();

// The address at which the executable's image was loaded.
std::uintptr_t LoadAddress();

// Ends the process with `status`.
[[noreturn]] void ExitProcess(int status);

}  // namespace platform
