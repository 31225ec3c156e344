// The score of one position: the characters of the two sequences that stand
// there.
#pragma once

#include "console/run_state.h"

// +1 for equal characters (two gaps included), -2 for different ones of which
// one is a gap, -1 for other different ones.
constexpr int PairScore(char a, char b) {
  if (a == b) return 1;
  return a == GapSymbol || b == GapSymbol ? -2 : -1;
}
