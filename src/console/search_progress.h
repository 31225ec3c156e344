// The progress line of a long search: one line on standard error, rewritten
// in place, that says how far the search has come and how long it still
// needs, and that is gone again when the search returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "alignment/search.h"

namespace console {

// What the progress line needs of the system. The program runs on
// SystemProgressTerminal(); tests run the same code on a terminal whose clock
// they move themselves.
class ProgressTerminal {
 public:
  virtual ~ProgressTerminal() = default;
  // Whether a line written now would be seen: standard error is a terminal
  // or console, and this process is in its foreground.
  virtual bool IsWatched() = 0;
  // Milliseconds on a clock that never goes back; read at every report of
  // the search, so it must be cheap.
  virtual std::uint64_t NowMilliseconds() = 0;
  // Writes `text` to standard error; false when it failed.
  virtual bool Write(std::string_view text) = 0;
};

// The terminal over the process's own standard error and clock.
ProgressTerminal& SystemProgressTerminal();

// Nothing is shown during the first second of a search, so the short runs
// that are nearly all runs show nothing at all.
inline constexpr std::uint64_t kProgressDelayMilliseconds = 1000;
// The line is rewritten at most four times a second.
inline constexpr std::uint64_t kProgressIntervalMilliseconds = 250;

// The text of the line after `elapsed_milliseconds` with `done` of `total`
// passes searched (0 < done < total): the share done, rounded down, and the
// time left, rounded up to whole seconds on the reckoning that every pass
// costs the same.
std::string ProgressText(std::uint64_t elapsed_milliseconds, std::size_t done, std::size_t total);

// Shows the progress of the search it is given to, from the moment it is
// made. Each update is written after a carriage return and padded with spaces
// over the rest of a longer earlier one; when it goes out of scope it erases
// what it wrote, so that the screen is as it would have been without it. A
// failed write ends the line for the rest of the run, silently: it is not a
// failed console transfer.
class SearchProgressLine final : public SearchProgress {
 public:
  explicit SearchProgressLine(ProgressTerminal& terminal);
  ~SearchProgressLine();
  SearchProgressLine(const SearchProgressLine&) = delete;
  SearchProgressLine& operator=(const SearchProgressLine&) = delete;

  void PassesDone(std::size_t done, std::size_t total) override;

 private:
  ProgressTerminal& terminal_;
  const std::uint64_t start_;
  std::uint64_t next_update_;
  std::size_t widest_shown_ = 0;  // the longest text on the line; 0 when nothing was written
  bool failed_ = false;          // a write failed: nothing more is written
};

}  // namespace console
