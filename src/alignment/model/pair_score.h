// The score of one position: the characters of the two sequences that stand
// there.
#pragma once

#include "core/sequence.h"

namespace alignment {

// +1 for equal characters (two gaps included), -2 for different ones of which
// one is a gap, -1 for other different ones.
constexpr int PairScore(char a, char b) {
  // Arithmetic rather than branches: on unrelated sequences the outcome is
  // unpredictable, and this sits in the search's innermost loops.
  const int mismatch = a != b;
  const int gap = (a == core::GapSymbol) | (b == core::GapSymbol);
  return 1 - mismatch * (2 + gap);
}

// The weight the lane search counts with, PairScore raised by 2: 3 for equal
// characters, 0 for a gap against another character, 1 otherwise. Every
// candidate, n positions long, gains exactly 2n.
constexpr int RaisedPairScore(char a, char b) { return PairScore(a, b) + 2; }

}  // namespace alignment
