// The arrangement search: rearranges SecondSequence by cyclic exchanges of
// neighbouring positions and keeps the first rearrangement with the highest
// score against FirstSequence.
//
// The three searches (this one, the search by pass and the literal
// procedure, which this header's includes declare) take sequences of equal length n and a record with no best
// yet (BestArrangement empty, as ReadSequences leaves it), and leave the record
// in the same state: PaddedSecondSequence holds SecondSequence as it came,
// BestArrangement and BestScore the first best candidate (the first candidate
// scored is always kept, whatever its score; for n = 0 they stay as they
// were), SecondSequence the state in which the last pass left it, and
// Candidate and Score the last candidate scored.
#pragma once

#include "alignment/by_pass/search_by_pass.h"
#include "alignment/model/procedure.h"
#include "core/run_state.h"

namespace alignment {

// The search the program runs: the same answer as SearchArrangementsLiteral,
// at a cost that grows with n squared and memory that grows with n. Many
// passes are searched side by side in the lanes of SIMD registers, with the
// widest instruction set that the processor runs; on an x86-64 processor
// without SSSE3, one pass at a time.
void SearchArrangements(core::RunState& state);
void SearchArrangements(core::RunState& state, SearchProgress& progress);

}  // namespace alignment
