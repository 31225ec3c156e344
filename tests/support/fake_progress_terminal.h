// A progress terminal in memory: a clock that the test sets or that moves on
// by a fixed step at every reading, a switch for whether the line is watched,
// a width, the writes recorded with the time of each, and a write failed on
// request. A clear from the cursor is recorded as kClearFromCursor, a clear of
// the row above as kClearRowAbove, and a line typed (whose echo moves the
// cursor down a row) as kLineTyped. An interrupt clears from the cursor where
// the line asked for that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/search_progress.h"

class FakeProgressTerminal final : public console::ProgressTerminal {
 public:
  std::uint64_t now = 0;
  std::uint64_t step_per_reading = 0;
  bool watched = true;
  std::size_t columns = 0;  // 0: the width cannot be told
  int failing_write = 0;    // write number N (from 1) fails; 0 fails none
  std::size_t typed_bytes = 0;
  bool clear_on_interrupt = false;

  static constexpr std::string_view kClearFromCursor = "<clear>";
  static constexpr std::string_view kClearRowAbove = "<clear row above>";
  static constexpr std::string_view kLineTyped = "<line typed>";

  std::vector<std::string> writes;  // the text of each write that succeeded, each clear, each line typed
  std::vector<std::uint64_t> write_times;

  bool IsWatched() override { return watched; }
  std::size_t Columns() override { return columns; }
  std::size_t TypedBytes() override { return typed_bytes; }

  std::uint64_t NowMilliseconds() override {
    const std::uint64_t reading = now;
    now += step_per_reading;
    return reading;
  }

  bool Write(std::string_view text) override { return Record(text); }
  bool ClearFromCursor() override { return Record(kClearFromCursor); }
  bool ClearRowAbove() override { return Record(kClearRowAbove); }
  void SetClearOnInterrupt(bool clear) override { clear_on_interrupt = clear; }

  // Ctrl-C: what the process writes before it ends.
  void Interrupt() {
    if (!clear_on_interrupt) return;
    writes.emplace_back(kClearFromCursor);
    write_times.push_back(now);
  }

  // The user types `line` and Enter, which the terminal echoes.
  void TypeLine(std::string_view line) {
    typed_bytes += line.size() + 1;
    writes.emplace_back(kLineTyped);
    write_times.push_back(now);
  }

  // The rows of the screen after every write, from the row the cursor was
  // on at the start: a carriage return goes back to the row's start, each
  // other character overwrites the one under the cursor, a clear cuts the
  // cursor's row at the cursor and blanks the rows below, a clear of the row
  // above blanks it, and a line typed moves the cursor to the start of the
  // next row.
  std::vector<std::string> Screen() const { return Replay().rows; }

  // The row the cursor is on.
  std::string Line() const {
    const Replayed screen = Replay();
    return screen.rows[screen.row];
  }

 private:
  struct Replayed {
    std::vector<std::string> rows{std::string()};
    std::size_t row = 0;
  };

  bool Record(std::string_view text) {
    if (++write_calls_ == failing_write) return false;
    writes.emplace_back(text);
    write_times.push_back(now);
    return true;
  }

  Replayed Replay() const {
    Replayed screen;
    std::size_t column = 0;
    for (const std::string& write : writes) {
      std::string& line = screen.rows[screen.row];
      if (write == kClearFromCursor) {
        line.resize(column);
        screen.rows.resize(screen.row + 1);
      } else if (write == kClearRowAbove) {
        if (screen.row > 0) screen.rows[screen.row - 1].clear();
        column = 0;
      } else if (write == kLineTyped) {
        ++screen.row;
        if (screen.row == screen.rows.size()) screen.rows.emplace_back();
        column = 0;
      } else {
        for (const char c : write) {
          if (c == '\r') {
            column = 0;
            continue;
          }
          if (column == line.size())
            line.push_back(c);
          else
            line[column] = c;
          ++column;
        }
      }
    }
    return screen;
  }

  int write_calls_ = 0;
};
