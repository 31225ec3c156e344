// The scores of a swept state's segments: what the sweep leaves, and the
// terms it leaves out (closed_form.h).
#include "alignment/lanes/search_lanes.h"

#include <algorithm>
#include <cstdint>

#include "alignment/model/closed_form.h"
#include "alignment/model/pair_score.h"
#include "alignment/model/pass_states.h"

namespace alignment::lane_search {

StateSegments ScoreSegments(const core::Sequence& first, const core::Sequence& padded, std::size_t q,
                            const SweepEnds& ends, std::size_t index, std::int64_t& raised_score) {
  const std::size_t n = first.size();
  const char a_1 = first[0];
  const char a_n = first[n - 1];
  const auto at = [&](std::size_t m) { return StateCharacter(padded, q, m); };
  const std::int64_t total = raised_score;
  const std::int64_t a1_first = RaisedPairScore(a_1, padded[0]);
  const std::int64_t a2_first = RaisedPairScore(a_1, at(2));
  // S1(n-1) = E(n-1) + S0(n-1).
  const std::int64_t s1_before_last = ends.last_difference[index] + total - RaisedPairScore(a_n, at(n));
  const LastExchangeTerms<std::int64_t> last = {s1_before_last,
                                                a1_first,
                                                RaisedPairScore(a_n, padded[0]),
                                                a2_first,
                                                RaisedPairScore(a_n, at(2)),
                                                RaisedPairScore(a_1, at(3)),
                                                RaisedPairScore(a_n, at(3))};
  // Rows j < n: the pairs the sweep maximised, j = 1 with every k < n
  // (X2(1) = a1(1) - a2(1)), and k = n.
  const std::int64_t pairs = total + ends.best_pair[index];
  const std::int64_t first_row = total + (a1_first - a2_first) + ends.best_y2[index];
  const std::int64_t rows_before_last =
      std::max({pairs, first_row, last.OfFirstRow(), last.OfRow(ends.best_x2[index])});
  // Row n of the pass before, made from this state: k < n, and k = n, which
  // is the next state itself.
  raised_score = last.OfLastRow();
  const std::int64_t last_row = std::max(total + ends.best_y1[index], raised_score);
  const auto raise = 2 * static_cast<std::int64_t>(n);
  return {rows_before_last - raise, last_row - raise};
}

}  // namespace alignment::lane_search
