#include "console/dialogue.h"

void ReadSequences(RunState& state, console::ConsoleStreams& streams) {
  state.Score = 0;
  state.BestScore = InitialBestScore;
  state.BestArrangement.clear();
  streams.Write("Digite a 1a. sequencia: ");
  streams.ReadLine(&state.FirstSequence);
  streams.WriteLine("");
  streams.Write("Digite a 2a. sequencia: ");
  streams.ReadLine(&state.SecondSequence);
  streams.WriteLine("");
}
