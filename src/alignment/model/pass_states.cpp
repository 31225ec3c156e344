#include "alignment/model/pass_states.h"

#include <algorithm>

#include "alignment/model/pair_score.h"
#include "alignment/model/procedure.h"

namespace alignment {

namespace {

// Candidate (pass, j, k) itself, for n >= 2.
core::Sequence MaterialiseCandidate(const core::Sequence& padded, CandidatePosition position) {
  core::Sequence candidate = PassStart(padded, position.pass);
  for (std::size_t p = 1; p <= position.j; ++p) ExchangeCyclic(candidate, p);
  for (std::size_t p = 1; p <= position.k; ++p) ExchangeCyclic(candidate, p);
  return candidate;
}

}  // namespace

core::Sequence PassStart(const core::Sequence& padded, std::size_t pass) {
  core::Sequence state = padded;
  const std::size_t turn = (pass - 1) % (state.size() - 1);
  std::rotate(state.begin() + 1, state.begin() + 1 + static_cast<std::ptrdiff_t>(turn), state.end());
  return state;
}

std::int64_t RaisedStateScore(const core::Sequence& first, const core::Sequence& padded, std::size_t pass) {
  // StateCharacter's cycle in two runs of R without a division a position:
  // T(m) = R at m - 1 + turn up to m = n - turn, then round from R's start.
  const std::size_t n = first.size();
  const std::size_t turn = (pass - 1) % (n - 1);
  std::int64_t score = RaisedPairScore(first[0], padded[0]);
  for (std::size_t m = 2; m <= n - turn; ++m) score += RaisedPairScore(first[m - 1], padded[m - 1 + turn]);
  for (std::size_t m = n - turn + 1; m <= n; ++m)
    score += RaisedPairScore(first[m - 1], padded[m - n + turn]);
  return score;
}

void RecordSearchResult(core::RunState& state, CandidatePosition best, std::int32_t score) {
  state.BestArrangement = MaterialiseCandidate(state.PaddedSecondSequence, best);
  state.BestScore = score;
  // n passes leave SecondSequence as the second pass starts; the last
  // candidate is exchange n applied to that once more.
  state.SecondSequence = PassStart(state.PaddedSecondSequence, 2);
  state.Candidate = PassStart(state.PaddedSecondSequence, 3);
  // Scored as the procedure scores it; it cannot beat the best already found.
  state.Score = 0;
  ScoreCandidate(state);
}

}  // namespace alignment
