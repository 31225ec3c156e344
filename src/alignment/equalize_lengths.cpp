#include "alignment/equalize_lengths.h"

void EqualizeLengths(RunState& state) {
  if (state.FirstSequence.size() > state.SecondSequence.size()) {
    state.SecondSequence.resize(state.FirstSequence.size(), GapSymbol);
  }
  if (state.SecondSequence.size() > state.FirstSequence.size()) {
    state.FirstSequence.resize(state.SecondSequence.size(), GapSymbol);
  }
}
