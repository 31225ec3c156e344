// Where the first candidate of one pass that reaches a given score stands,
// which the searches find once they know the score: the lane search for its
// best pass, the search by pass for a pass that improves on its best.
#pragma once

#include <cstddef>
#include <cstdint>

#include "alignment/model/pass_states.h"
#include "core/sequence.h"

namespace alignment {

// For n >= 2: the first candidate (j, k) of rows j = 1..n-1 of the pass
// that starts from `state` to reach `score` against `first`, which no
// candidate of those rows beats; j = 0 when none reaches it.
struct RowCandidate {
  std::size_t j;
  std::size_t k;
};
RowCandidate LocateInRowsBeforeLast(const core::Sequence& first, const core::Sequence& state,
                                    std::int64_t score);

// For n >= 2 and 1 <= pass <= n - 1: the first candidate of pass `pass` to
// reach `score` against `first`, which must be the pass's highest score.
CandidatePosition LocateInPass(const core::Sequence& first, const core::Sequence& padded, std::size_t pass,
                               std::int32_t score);

}  // namespace alignment
