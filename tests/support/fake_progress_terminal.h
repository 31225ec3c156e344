// A progress terminal in memory: a clock that the test sets or that moves on
// by a fixed step at every reading, a switch for whether the line is watched,
// a width, the writes recorded with the time of each, and a write failed on
// request. A clear from the cursor is recorded as kClearFromCursor.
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

  static constexpr std::string_view kClearFromCursor = "<clear>";

  std::vector<std::string> writes;  // the text of each write that succeeded, and each clear
  std::vector<std::uint64_t> write_times;

  bool IsWatched() override { return watched; }
  std::size_t Columns() override { return columns; }

  std::uint64_t NowMilliseconds() override {
    const std::uint64_t reading = now;
    now += step_per_reading;
    return reading;
  }

  bool Write(std::string_view text) override {
    if (++write_calls_ == failing_write) return false;
    writes.emplace_back(text);
    write_times.push_back(now);
    return true;
  }

  bool ClearFromCursor() override {
    if (++write_calls_ == failing_write) return false;
    writes.emplace_back(kClearFromCursor);
    write_times.push_back(now);
    return true;
  }

  // The line as a terminal shows it after every write: a carriage return
  // goes back to its start, each other character overwrites the one under
  // the cursor, and a clear cuts the line at the cursor.
  std::string Line() const {
    std::string line;
    std::size_t column = 0;
    for (const std::string& write : writes) {
      if (write == kClearFromCursor) {
        line.resize(column);
        continue;
      }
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
    return line;
  }

 private:
  int write_calls_ = 0;
};
