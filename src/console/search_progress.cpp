#include "console/search_progress.h"

#include <algorithm>
#include <cmath>

namespace console {

std::string ProgressText(std::size_t done, std::size_t total, std::uint64_t recent_milliseconds,
                         std::size_t recent_work, std::size_t room) {
  const std::string share = std::to_string(done * 100 / total) + "%";
  const std::string whole = "Calculando o alinhamento otimo: " + share;
  if (recent_work > 0) {
    const double left_milliseconds = static_cast<double>(recent_milliseconds) *
                                     static_cast<double>(total - done) / static_cast<double>(recent_work);
    const auto left_seconds = static_cast<std::uint64_t>(std::ceil(left_milliseconds / 1000));
    std::string estimated = whole + " (faltam " + std::to_string(left_seconds) + " s)";
    if (estimated.size() <= room) return estimated;
  }
  for (std::string form : {whole, "Calculando: " + share, share}) {
    if (form.size() <= room) return form;
  }
  return {};
}

SearchProgressLine::SearchProgressLine(ProgressTerminal& terminal)
    : terminal_(terminal), typed_(terminal.TypedBytes()) {
  pace_[0] = PaceSample{terminal.NowMilliseconds(), 0};
  next_update_ = pace_[0].time + kProgressDelayMilliseconds;
  next_typing_check_ = pace_[0].time + kTypingCheckIntervalMilliseconds;
}

SearchProgressLine::~SearchProgressLine() {
  // A job sent to the background meanwhile leaves the terminal alone.
  // Cleared rather than covered with spaces: however wide the terminal was
  // when last asked, it may have narrowed since and wrapped the line onto
  // further rows, which spaces written after it would not reach.
  if (!failed_ && shown_ != 0 && terminal_.IsWatched() && FollowTypedLines(terminal_.NowMilliseconds())) {
    terminal_.ClearFromCursor();
  }
  terminal_.SetClearOnInterrupt(false);
}

void SearchProgressLine::WorkDone(std::size_t done, std::size_t total) {
  // The clock is all that most calls cost: the search may report thousands
  // of times a second. With no work done there is no share to show, and with
  // all of it done (the total having shrunk to it) no time left.
  if (failed_ || done == 0 || done >= total) return;
  const std::uint64_t now = terminal_.NowMilliseconds();
  const bool update_due = now >= next_update_;
  if ((update_due || now >= next_typing_check_) && !FollowTypedLines(now)) return;
  if (!update_due) return;
  // However late this update comes, the next one is an interval away.
  next_update_ = now + kProgressIntervalMilliseconds;
  const PaceSample& start = PaceStart(now);
  const std::uint64_t recent_milliseconds = now - start.time;
  const std::size_t recent_work = done - start.done;
  NotePace(now, done);
  if (!terminal_.IsWatched()) {
    // An interrupt sent to a job in the background leaves the terminal alone.
    terminal_.SetClearOnInterrupt(false);
    return;
  }
  const std::size_t room = Room();
  if (!FitShownLine(room)) return;
  const std::string text = ProgressText(done, total, recent_milliseconds, recent_work, room);
  if (text.empty() && shown_ == 0) return;
  std::string line = '\r' + text;
  shown_ = std::max(shown_, text.size());
  line.append(shown_ - text.size(), ' ');
  line.push_back('\r');
  failed_ = !terminal_.Write(line);
  if (!failed_) terminal_.SetClearOnInterrupt(true);
}

std::size_t SearchProgressLine::Room() {
  const std::size_t columns = terminal_.Columns();
  // The last column is left free: some terminals wrap as soon as it is
  // written to.
  return columns == 0 ? kUnboundedRoom : columns - 1;
}

bool SearchProgressLine::FitShownLine(std::size_t room) {
  if (shown_ <= room) return true;
  // The cursor waits at the start of the line, which is where a terminal
  // that wrapped the line onto further rows keeps it too.
  failed_ = !terminal_.ClearFromCursor();
  shown_ = 0;
  return !failed_;
}

bool SearchProgressLine::FollowTypedLines(std::uint64_t now) {
  next_typing_check_ = now + kTypingCheckIntervalMilliseconds;
  const std::size_t typed = terminal_.TypedBytes();
  const bool line_ended = typed > typed_;
  typed_ = typed;
  // One row for each look that finds more typed: a look comes so soon after
  // the last that two lines ended in between are rare, and more rows could
  // be rows of the program's own output. The line's width on the cursor's
  // row is kept: the line may have been written there after the echo.
  if (!line_ended || shown_ == 0 || !terminal_.IsWatched()) return true;
  failed_ = !terminal_.ClearRowAbove();
  return !failed_;
}

void SearchProgressLine::NotePace(std::uint64_t now, std::size_t done) {
  if (pace_count_ == pace_.size()) {
    std::copy(pace_.begin() + 1, pace_.end(), pace_.begin());
    --pace_count_;
  }
  pace_[pace_count_++] = PaceSample{now, done};
}

const SearchProgressLine::PaceSample& SearchProgressLine::PaceStart(std::uint64_t now) const {
  for (std::size_t i = 0; i < pace_count_; ++i) {
    if (now - pace_[i].time <= kPaceWindowMilliseconds) return pace_[i];
  }
  return pace_[pace_count_ - 1];
}

}  // namespace console
