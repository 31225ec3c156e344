#include <utility>

#include "alignment/model/pair_score.h"
#include "alignment/model/procedure.h"

namespace alignment {

void ExchangeCyclic(core::Sequence& sequence, std::size_t p) {
  const std::size_t n = sequence.size();
  std::swap(sequence[p - 1], sequence[p == n ? 0 : p]);
}

void ScoreCandidate(core::RunState& state) {
  for (std::size_t i = 0; i < state.Candidate.size(); ++i) {
    state.Score += PairScore(state.FirstSequence[i], state.Candidate[i]);
  }
  // Scores can fall below InitialBestScore from n = 5000 on, so the first
  // candidate is kept whatever it scored: the result is always one that was
  // reached.
  if (state.BestArrangement.empty() || state.Score > state.BestScore) {
    state.BestScore = state.Score;
    state.BestArrangement = state.Candidate;
  }
}

void SearchArrangementsLiteral(core::RunState& state) {
  state.PaddedSecondSequence = state.SecondSequence;
  const std::size_t n = state.SecondSequence.size();
  for (std::size_t pass = 1; pass <= n; ++pass) {
    for (std::size_t j = 1; j <= n; ++j) {
      ExchangeCyclic(state.SecondSequence, j);
      state.Candidate = state.SecondSequence;
      for (std::size_t k = 1; k <= n; ++k) {
        ExchangeCyclic(state.Candidate, k);
        state.Score = 0;
        ScoreCandidate(state);
      }
    }
  }
}

}  // namespace alignment
