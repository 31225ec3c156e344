#include "platform/terminal_sequences.h"

namespace platform::terminal_sequences {

std::string Unwrapped(std::string_view text) {
  constexpr std::string_view kWrapOff = "\033[?7l";
  constexpr std::string_view kWrapOn = "\033[?7h";
  std::string framed;
  framed.reserve(kWrapOff.size() + text.size() + kWrapOn.size());
  framed.append(kWrapOff).append(text).append(kWrapOn);
  return framed;
}

std::string ClearFromCursor(unsigned rows) {
  // Row by row rather than by one erase of the screen below: a terminal that
  // keeps the lines scrolled off its top (tmux) saves the whole screen among
  // them when that erase starts at its top-left corner, which is where a line
  // rewrapped by a narrower window may leave the cursor. A move down stops at
  // the bottom row, so one erase per row of the screen reaches every row
  // below and goes no further. One write, so that a terminal resized
  // meanwhile does not restore the cursor on a screen it has rewrapped since.
  constexpr std::string_view kSaveCursorAndEraseRow = "\0337\033[K";
  constexpr std::string_view kEraseNextRow = "\033[B\r\033[K";
  constexpr std::string_view kRestoreCursor = "\0338";
  std::string clear(kSaveCursorAndEraseRow);
  for (unsigned row = 1; row < rows; ++row) clear.append(kEraseNextRow);
  clear.append(kRestoreCursor);
  return clear;
}

}  // namespace platform::terminal_sequences
