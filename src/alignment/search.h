// The arrangement search: rearranges SecondSequence by cyclic exchanges of
// neighbouring positions and keeps the first rearrangement with the highest
// score against FirstSequence.
//
// The three searches take sequences of equal length n and a record with no best
// yet (BestArrangement empty, as ReadSequences leaves it), and leave the record
// in the same state: PaddedSecondSequence holds SecondSequence as it came,
// BestArrangement and BestScore the first best candidate (the first candidate
// scored is always kept, whatever its score; for n = 0 they stay as they
// were), SecondSequence the state in which the last pass left it, and
// Candidate and Score the last candidate scored.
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
  // search finds that it can leave work out, but `done` never goes back.
  virtual void WorkDone(std::size_t done, std::size_t total) = 0;

 protected:
  ~SearchProgress() = default;
};

// The search the program runs: the same answer as SearchArrangementsLiteral,
// at a cost that grows with n squared and memory that grows with n. Many
// passes are searched side by side in the lanes of SIMD registers, with the
// widest instruction set that the processor runs; on an x86-64 processor
// without SSSE3, one pass at a time.
void SearchArrangements(core::RunState& state);
void SearchArrangements(core::RunState& state, SearchProgress& progress);

// The same answer one pass at a time, on one lane, leaving out the scans
// that the bound of their pass's state shows cannot change the result: the
// search that finds where the best candidate of a pass stands, and a
// reference for the lane search.
void SearchArrangementsByPass(core::RunState& state);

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
