/*
 * Prepares the run record for the search: scores and best arrangement are reset before any console
 * call, which can throw ConsoleFailure.
 */
#include "console/dialogue.h"

namespace console {

void ReadSequences(core::RunState& state, ConsoleStreams& streams) {
  state.Score = 0;
  state.BestScore = core::InitialBestScore;
  state.BestArrangement.clear();
  streams.Write("Digite a 1a. sequencia: ");
  streams.ReadLine(&state.FirstSequence);
  streams.WriteLine("");
  streams.Write("Digite a 2a. sequencia: ");
  streams.ReadLine(&state.SecondSequence);
  streams.WriteLine("");
}

}  // namespace console
