// What the schedules of both fast searches share: the probe's shares of the
// positions and its choice, the score that stands for none, the raising of scores, the rule
// that keeps the first best candidate, and the report of the work done.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "alignment/model/procedure.h"

namespace alignment {

// The probe scores each state's diagonal over this share of the positions:
// in the search by pass, whose probe's best sets the scores that the passes
// after it must beat;
inline constexpr std::size_t kPassProbeShare = 16;
// in the lane search, whose bound, not the probe, keeps a state from its
// sweep: a probe a quarter as long measured 5-7 % faster on proteins and no
// slower on DNA. Its probe by words reads its words from this share too.
inline constexpr std::size_t kLaneProbeShare = 64;

// No score: below every score a candidate can reach, and still safe to add
// a few scores to.
template <typename Total>
inline constexpr Total kNoScore = std::numeric_limits<Total>::min() / 4;

// Weights raised by 2 keep every sum of n of them at or above zero: a raised
// score of n positions is the true score plus this.
constexpr std::int64_t ScoreRaise(std::size_t n) { return 2 * static_cast<std::int64_t>(n); }

// Whether a candidate of `score` in pass `pass` comes before the best so
// far, the passes in order: the first candidate of the highest score is
// kept, so a tie takes only an earlier pass.
constexpr bool ComesBeforeBest(std::int64_t score, std::size_t pass, std::int64_t best_score,
                               std::size_t best_pass) {
  return score > best_score || (score == best_score && pass < best_pass);
}

// The probe's choice: the state of the highest score, `scores` holding
// states 1, 2, ... from index 0 on; the first of them on a tie.
inline std::size_t ProbeBest(std::span<const std::int32_t> scores) {
  return 1 + static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
}

// Tells `progress`, when there is one, how far a schedule has come, in the
// schedule's units of work.
class WorkReport {
 public:
  explicit WorkReport(SearchProgress* progress) : progress_(progress) {}

  void Add(std::size_t units) { done_ += units; }

  // With left() units still to come, as the schedule stands now; left() is
  // called only when there is something to tell. Nothing is reported once
  // the work is done, nor twice for the same work.
  template <typename Left>
  void Tell(const Left& left) {
    if (progress_ == nullptr || done_ == reported_) return;
    const std::size_t units_left = left();
    if (units_left == 0) return;
    reported_ = done_;
    progress_->WorkDone(done_, done_ + units_left);
  }

 private:
  SearchProgress* const progress_;
  std::size_t done_ = 0;
  std::size_t reported_ = 0;  // done_ at the last report
};

}  // namespace alignment
