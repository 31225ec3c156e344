/*
 * Lays out the result through WriteLine, so on a character device each line appears at once. The
 * padded second sequence comes first, then the best arrangement under the same label.
 */
#include "console/report.h"

#include <string>

namespace console {

namespace {

constexpr std::string_view kFrame = "-------------------------------------------";
constexpr std::string_view kTitle = "!        R  E  S  U  L  T  A  D  O        !";
constexpr std::string_view kFirstLabel = "1a. sequencia: ";
constexpr std::string_view kSecondLabel = "2a. sequencia: ";

}  // namespace

void PrintResult(const core::RunState& state, ConsoleStreams& streams) {
  streams.WriteLine(kFrame);
  streams.WriteLine(kTitle);
  streams.WriteLine(kFrame);
  streams.WriteLine("");
  streams.WriteLine(kFirstLabel, state.FirstSequence);
  streams.WriteLine(kSecondLabel, state.PaddedSecondSequence);
  streams.WriteLine(kFrame);
  streams.WriteLine("");
  streams.WriteLine("Alinhamento otimo entre a 1a. e a 2a. sequencia");
  streams.WriteLine(kFirstLabel, state.FirstSequence);
  streams.WriteLine(kSecondLabel, state.BestArrangement);
  streams.WriteLine("");
  // The temporary string outlives the call, so the view of it stays valid.
  streams.WriteLine("Pontuacao obtida com o alinhamento :", std::to_string(state.BestScore));
  // At the end of the input this returns at once, so redirected input does not hold up the run.
  streams.ReadLine(nullptr);
}

}  // namespace console
