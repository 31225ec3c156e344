// The search the program runs: the lane kernel finds the highest score of
// every pass, and one pass's scan finds where its first best candidate
// stands.
#include <algorithm>
#include <vector>

#include "alignment/lane_kernel.h"
#include "alignment/pass_search.h"
#include "alignment/search.h"

namespace lane_search {

void SearchWithScan(RunState& state, ScanPasses scan, SearchProgress* progress) {
  state.PaddedSecondSequence = state.SecondSequence;
  const Sequence& first = state.FirstSequence;
  const Sequence& padded = state.PaddedSecondSequence;
  const std::size_t states = padded.size() - 1;
  std::vector<std::int32_t> rows_before_last(states);
  std::vector<std::int32_t> last_row(states);
  scan(first, padded, progress, rows_before_last.data(), last_row.data());

  // Pass q's last row is made from state q + 1; pass n repeats pass 1 and,
  // the test being strict, cannot change the result. The first candidate is
  // kept whatever it scores, so the result is the first candidate of the
  // highest score: it stands in the first pass that reaches it.
  std::size_t best_pass = 1;
  std::int32_t best_score = 0;
  for (std::size_t pass = 1; pass <= states; ++pass) {
    const std::int32_t score = std::max(rows_before_last[pass - 1], last_row[pass % states]);
    if (pass == 1 || score > best_score) {
      best_pass = pass;
      best_score = score;
    }
  }
  RecordSearchResult(state, LocateInPass(first, padded, best_pass, best_score), best_score);
}

}  // namespace lane_search

namespace {

void Search(RunState& state, SearchProgress* progress) {
  const std::size_t n = state.SecondSequence.size();
  // Up to two characters there are at most eight candidates, and past the
  // wide lanes' reach the sums need more than 32 bits.
  if (n <= 2 || n > lane_search::kLongestWideScan) {
    SearchArrangementsByPass(state);
    return;
  }
  const lane_search::LaneKernel& kernel = lane_search::ChosenLaneKernel();
  lane_search::SearchWithScan(state, n <= lane_search::kLongestNarrowScan ? kernel.narrow : kernel.wide, progress);
}

}  // namespace

void SearchArrangements(RunState& state) { Search(state, nullptr); }

void SearchArrangements(RunState& state, SearchProgress& progress) { Search(state, &progress); }
