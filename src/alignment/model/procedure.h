// The procedure's building blocks, which every search shares: how a search
// tells its progress, the exchange that makes the candidates, the scoring of
// one candidate, and the procedure itself as it is defined.
#pragma once

#include <cstddef>

#include "core/run_state.h"

namespace alignment {

// Told how far a search has come. The search calls it between steps of its
// work, on its own thread; it keeps no clock and does no I/O itself.
class SearchProgress {
 public:
  // `done` units of the search's work are done, of `total` that it now
  // expects to do; called with done < total. The units are the search's own
  // and of even cost; `total` may shrink from one call to the next, when the
  // search finds that it can leave work out, or grow, when it finds that it
  // cannot leave out what it expected to, but `done` never goes back.
  virtual void WorkDone(std::size_t done, std::size_t total) = 0;

 protected:
  ~SearchProgress() = default;
};

// The procedure as it is defined: n passes, each of n exchanges on
// SecondSequence, each followed by n exchanges on a copy of it and the scoring
// of every copy. It costs n to the fourth character comparisons; it is the
// reference that SearchArrangements is checked and measured against.
void SearchArrangementsLiteral(core::RunState& state);

// With 1 <= p <= n: exchanges the characters at positions p and p + 1, or at
// positions n and 1 when p = n. Positions are numbered from 1.
void ExchangeCyclic(core::Sequence& sequence, std::size_t p);

// Scores Candidate against FirstSequence into Score, and takes Candidate as
// BestArrangement when it is the first candidate or beats BestScore.
void ScoreCandidate(core::RunState& state);

}  // namespace alignment
