// The progress line of a long search: one line on standard error, rewritten
// in place, that says how far the search has come and how long it still
// needs, and that is gone again when the search returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "alignment/search.h"

namespace console {

// What the progress line needs of the system. The program runs on
// SystemProgressTerminal(); tests run the same code on a terminal whose clock
// and width they set themselves.
class ProgressTerminal {
 public:
  virtual ~ProgressTerminal() = default;
  // Whether a line written now would be seen: standard error is a terminal
  // or console, and this process is in its foreground.
  virtual bool IsWatched() = 0;
  // The terminal's width in columns as it is now; 0 when it cannot be told.
  virtual std::size_t Columns() = 0;
  // Milliseconds on a clock that never goes back; read at every report of
  // the search, so it must be cheap.
  virtual std::uint64_t NowMilliseconds() = 0;
  // Writes `text` to standard error so that the terminal cannot wrap it onto
  // a further row, even when it has narrowed since Columns() was asked; false
  // when it failed.
  virtual bool Write(std::string_view text) = 0;
  // Blanks the screen from the cursor to its end, the cursor staying where it
  // is; false when it failed.
  virtual bool ClearFromCursor() = 0;
  // The bytes of the lines typed on the terminal and not read yet, where the
  // terminal echoed the end of each, moving its cursor down a row; 0 where
  // that cannot be told or does not happen. Read many times a second.
  virtual std::size_t TypedBytes() = 0;
  // Blanks the row above the cursor, the cursor then at the start of its own
  // row; false when it failed.
  virtual bool ClearRowAbove() = 0;
  // Whether an interrupt (Ctrl-C) from now on first does what
  // ClearFromCursor() would do now, before the process ends as the interrupt
  // ends it by default. Set again after each write: what the screen needs
  // cleared may change with it.
  virtual void SetClearOnInterrupt(bool clear) = 0;
};

// The terminal over the process's own standard error and clock.
ProgressTerminal& SystemProgressTerminal();

// Nothing is shown during the first second of a search, so the short runs
// that are nearly all runs show nothing at all.
inline constexpr std::uint64_t kProgressDelayMilliseconds = 1000;
// The line is rewritten at most four times a second.
inline constexpr std::uint64_t kProgressIntervalMilliseconds = 250;
// Lines typed meanwhile (Enter pressed by someone who thinks the search hangs)
// are looked for this often, so that each moves the line down by one row.
inline constexpr std::uint64_t kTypingCheckIntervalMilliseconds = 10;
// The time left is reckoned from the pace of the last four seconds or so, so
// that a stopped and resumed job soon forgets the time it stood still.
inline constexpr std::uint64_t kPaceWindowMilliseconds = 4000;

// Room for any text: a terminal whose width cannot be told.
inline constexpr std::size_t kUnboundedRoom = std::numeric_limits<std::size_t>::max();

// The text of the line with `done` of `total` units of work done (0 < done <
// total), `recent_work` of them in the last `recent_milliseconds`: the share
// done, rounded down, and the time left, rounded up to whole seconds on the
// reckoning that the work still to come goes at the recent pace. The
// longest of its forms that takes at most `room` columns: the whole text,
// then without the time left, then with fewer words, then the share alone;
// empty when not even that fits. Without recent work there is no time left
// to tell.
std::string ProgressText(std::size_t done, std::size_t total, std::uint64_t recent_milliseconds,
                         std::size_t recent_work, std::size_t room = kUnboundedRoom);

// Shows the progress of the search it is given to, from the moment it is
// made. Each update is written after a carriage return, padded with spaces
// over the rest of a longer earlier one, and followed by a carriage return,
// so that the cursor waits at the start of the line; the line takes at most
// one column less than the terminal's width, so that it never wraps. When the
// terminal has grown narrower than the line, whatever the terminal did to
// the line (cut it, or wrapped it onto further rows) is cleared from its start
// first. Each write is one the terminal cannot wrap, so that a terminal
// narrowed between asking its width and showing the line cuts it instead,
// and the next update clears it. A line typed meanwhile, whose echo moved
// the cursor down a row, leaves the line on the row above: that row is
// blanked, as it would have been without the line, and the line goes on on
// the cursor's row. When it goes out of scope it clears the screen from the
// line's start, so that the screen is as it would have been without it; an
// interrupt while the line shows clears it so too. A failed write ends
// the line for the rest of the run, silently: it is not a failed console
// transfer. Reports of no work done, or of all of it, show nothing.
class SearchProgressLine final : public alignment::SearchProgress {
 public:
  explicit SearchProgressLine(ProgressTerminal& terminal);
  ~SearchProgressLine();
  SearchProgressLine(const SearchProgressLine&) = delete;
  SearchProgressLine& operator=(const SearchProgressLine&) = delete;

  void WorkDone(std::size_t done, std::size_t total) override;

 private:
  struct PaceSample {
    std::uint64_t time;
    std::size_t done;
  };
  // One sample at every update over the pace window, and the one before it.
  static constexpr std::size_t kPaceSamples = kPaceWindowMilliseconds / kProgressIntervalMilliseconds + 1;

  // The columns a line may take on the terminal as it is now.
  std::size_t Room();
  // Clears the line when the terminal has grown narrower than it, so that
  // `room` columns are all it takes; false when that failed.
  bool FitShownLine(std::size_t room);
  // Blanks the row the line was left on when a line typed since the last look
  // has moved the cursor down; false when that failed.
  bool FollowTypedLines(std::uint64_t now);
  void NotePace(std::uint64_t now, std::size_t done);
  // The oldest sample within the pace window, or the latest one when every
  // sample is older.
  const PaceSample& PaceStart(std::uint64_t now) const;

  ProgressTerminal& terminal_;
  std::uint64_t next_update_;
  std::uint64_t next_typing_check_;
  std::size_t typed_;                          // the bytes typed and not read at the last look
  std::array<PaceSample, kPaceSamples> pace_;  // oldest first
  std::size_t pace_count_ = 1;
  std::size_t shown_ = 0;  // the columns the line covers on the screen; 0 when nothing was written
  bool failed_ = false;    // a write failed: nothing more is written
};

}  // namespace console
