#include "console/search_progress.h"

#include <algorithm>
#include <cmath>

namespace console {

std::string ProgressText(std::uint64_t elapsed_milliseconds, std::size_t done, std::size_t total) {
  const std::size_t percent = done * 100 / total;
  const double left_milliseconds =
      static_cast<double>(elapsed_milliseconds) * static_cast<double>(total - done) / static_cast<double>(done);
  const auto left_seconds = static_cast<std::uint64_t>(std::ceil(left_milliseconds / 1000));
  return "Calculando o alinhamento otimo: " + std::to_string(percent) + "% (faltam " +
         std::to_string(left_seconds) + " s)";
}

SearchProgressLine::SearchProgressLine(ProgressTerminal& terminal)
    : terminal_(terminal),
      start_(terminal.NowMilliseconds()),
      next_update_(start_ + kProgressDelayMilliseconds) {}

SearchProgressLine::~SearchProgressLine() {
  // A job sent to the background meanwhile leaves the terminal alone.
  if (failed_ || widest_shown_ == 0 || !terminal_.IsWatched()) return;
  std::string erasure(widest_shown_ + 2, ' ');
  erasure.front() = erasure.back() = '\r';
  terminal_.Write(erasure);
}

void SearchProgressLine::PassesDone(std::size_t done, std::size_t total) {
  // The clock is all that most calls cost: the search may report thousands
  // of times a second. With no pass done there is no pace to reckon from.
  if (failed_ || done == 0) return;
  const std::uint64_t now = terminal_.NowMilliseconds();
  if (now < next_update_) return;
  next_update_ = now + kProgressIntervalMilliseconds;
  if (!terminal_.IsWatched()) return;
  std::string line = '\r' + ProgressText(now - start_, done, total);
  const std::size_t width = line.size() - 1;
  widest_shown_ = std::max(widest_shown_, width);
  line.append(widest_shown_ - width, ' ');
  failed_ = !terminal_.Write(line);
}

}  // namespace console
