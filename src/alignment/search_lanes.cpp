// The search the program runs: the lane kernel sweeps every pass state, the
// highest score of each pass follows from what the sweep leaves and the
// terms it leaves out (closed_form.h), and one pass's scan finds where its
// first best candidate stands.
#include "alignment/search_lanes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "alignment/closed_form.h"
#include "alignment/pair_score.h"
#include "alignment/search.h"
#include "alignment/search_by_pass.h"

namespace alignment::lane_search {
namespace {

// The highest score of each pass, from the sweep's ends. The total score
// of each state follows from the one before: state q + 1 is state q with
// T(2) taken from position 2 to position n.
std::vector<std::int64_t> PassScores(const core::Sequence& first, const core::Sequence& padded,
                                     const SweepEnds& ends) {
  const std::size_t n = first.size();
  const std::size_t states = n - 1;
  const char a_1 = first[0];
  const char a_n = first[n - 1];
  const char t_1 = padded[0];
  // T(m) of state q, for m >= 2.
  const auto at = [&](std::size_t q, std::size_t m) { return padded[1 + (m - 2 + q - 1) % states]; };
  std::int64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) total += RaisedPairScore(first[i], padded[i]);

  std::vector<std::int64_t> rows_before_last(states);
  std::vector<std::int64_t> last_row(states);
  const std::int64_t a1_first = RaisedPairScore(a_1, t_1);
  for (std::size_t q = 1; q <= states; ++q) {
    const std::size_t index = q - 1;
    const std::int64_t a2_first = RaisedPairScore(a_1, at(q, 2));
    // S1(n-1) = E(n-1) + S0(n-1).
    const std::int64_t s1_before_last = ends.last_difference[index] + total - RaisedPairScore(a_n, at(q, n));
    const LastExchangeTerms<std::int64_t> last = {s1_before_last,
                                                  a1_first,
                                                  RaisedPairScore(a_n, t_1),
                                                  a2_first,
                                                  RaisedPairScore(a_n, at(q, 2)),
                                                  RaisedPairScore(a_1, at(q, 3)),
                                                  RaisedPairScore(a_n, at(q, 3))};
    // Rows j < n: the pairs the sweep maximised, j = 1 with every k < n
    // (X2(1) = a1(1) - a2(1)), and k = n.
    const std::int64_t pairs = total + ends.best_pair[index];
    const std::int64_t first_row = total + (a1_first - a2_first) + ends.best_y2[index];
    rows_before_last[index] =
        std::max({pairs, first_row, last.OfFirstRow(), last.OfRow(ends.best_x2[index])});
    // Row n of the pass before, made from this state: k < n, and k = n,
    // which is the next state itself.
    const std::int64_t next_total = last.OfLastRow();
    last_row[index] = std::max(total + ends.best_y1[index], next_total);
    total = next_total;
  }

  // Pass q's last row is made from state q + 1, state n being state 1.
  std::vector<std::int64_t> passes(states);
  const auto raise = 2 * static_cast<std::int64_t>(n);
  for (std::size_t q = 1; q <= states; ++q) {
    passes[q - 1] = std::max(rows_before_last[q - 1], last_row[q % states]) - raise;
  }
  return passes;
}

}  // namespace

void SearchWithSweep(core::RunState& state, SweepPasses sweep, SearchProgress* progress) {
  // Up to two characters there are at most eight candidates.
  if (state.SecondSequence.size() <= 2) {
    SearchArrangementsByPass(state, progress);
    return;
  }
  state.PaddedSecondSequence = state.SecondSequence;
  const core::Sequence& first = state.FirstSequence;
  const core::Sequence& padded = state.PaddedSecondSequence;
  const std::size_t states = padded.size() - 1;
  std::vector<std::int32_t> ends_storage(5 * states);
  const SweepEnds ends = {ends_storage.data(), ends_storage.data() + states, ends_storage.data() + 2 * states,
                          ends_storage.data() + 3 * states, ends_storage.data() + 4 * states};
  sweep(first, padded, progress, ends);

  // Pass n repeats pass 1 and, the test being strict, cannot change the
  // result. The first candidate is kept whatever it scores, so the result
  // is the first candidate of the highest score: it stands in the first
  // pass that reaches it.
  const std::vector<std::int64_t> passes = PassScores(first, padded, ends);
  const auto first_best = std::max_element(passes.begin(), passes.end());
  const std::size_t best_pass = 1 + static_cast<std::size_t>(first_best - passes.begin());
  const auto best_score = static_cast<std::int32_t>(passes[best_pass - 1]);
  RecordSearchResult(state, LocateInPass(first, padded, best_pass, best_score), best_score);
}

}  // namespace alignment::lane_search

namespace alignment {
namespace {

void Search(core::RunState& state, SearchProgress* progress) {
  const std::size_t n = state.SecondSequence.size();
  const lane_search::LaneKernel* const kernel = lane_search::ChosenLaneKernel();
  // Past the sweep's reach its sums need more than 32 bits.
  if (kernel == nullptr || n > lane_search::kLongestSweep) {
    SearchArrangementsByPass(state, progress);
    return;
  }
  lane_search::SearchWithSweep(state, kernel->sweep, progress);
}

}  // namespace

void SearchArrangements(core::RunState& state) { Search(state, nullptr); }

void SearchArrangements(core::RunState& state, SearchProgress& progress) { Search(state, &progress); }

}  // namespace alignment
