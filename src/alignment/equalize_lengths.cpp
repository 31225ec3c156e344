/*
 * Pads the shorter sequence in place at its end, so existing characters keep their positions.
 */
#include "alignment/equalize_lengths.h"

namespace alignment {

void EqualizeLengths(core::RunState& state) {
  if (state.FirstSequence.size() > state.SecondSequence.size()) {
    state.SecondSequence.resize(state.FirstSequence.size(), core::GapSymbol);
  }
  // False once the first branch has padded, so at most one sequence grows; equal lengths change
  // nothing.
  if (state.SecondSequence.size() > state.FirstSequence.size()) {
    state.FirstSequence.resize(state.SecondSequence.size(), core::GapSymbol);
  }
}

}  // namespace alignment
