// The control sequences with which the platform files of the systems whose
// terminals take them (Linux's, and the web page's and Node.js's under
// WebAssembly) keep a text from wrapping and erase rows. Only those files
// include this header; nothing above the platform layer sees it.
#pragma once

#include <string>
#include <string_view>

namespace platform::terminal_sequences {

// Up a row, erased from its start, and down again: moves that keep their
// meaning when the screen has scrolled.
inline constexpr std::string_view kClearRowAbove = "\033[A\r\033[K\033[B";

// `text` with the terminal's automatic wrap off while it shows and on again
// after it (as terminals start), to go out in one write, so that no resize
// between two writes finds the wrap off for anything else.
std::string Unwrapped(std::string_view text);

// What blanks a screen of `rows` rows from the cursor to its end, the cursor
// staying where it is, to go out in one write.
std::string ClearFromCursor(unsigned rows);

}  // namespace platform::terminal_sequences
