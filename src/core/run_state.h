// The record of one run: every phase reads and writes these fields, and the
// driver owns the one instance.
#pragma once

#include <cstdint>

#include "core/sequence.h"

namespace core {

// BestScore before any rearrangement has been scored.
inline constexpr std::int32_t InitialBestScore = -9999;

struct RunState {
  Sequence FirstSequence;         // the first line; lengthened with gaps at most once
  Sequence SecondSequence;        // the second line; lengthened with gaps, then rearranged in place
  Sequence PaddedSecondSequence;  // SecondSequence as it was before the search rearranged it
  Sequence Candidate;             // the rearrangement being scored
  Sequence BestArrangement;       // the first candidate that reached BestScore
  std::int32_t Score = 0;         // running score of Candidate
  std::int32_t BestScore = InitialBestScore;
};

}  // namespace core
