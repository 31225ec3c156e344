// What the unit tests and the fuzz target share to hold the two searches
// against each other.
#pragma once

#include <string>
#include <vector>

#include "alignment/equalize_lengths.h"
#include "console/run_state.h"

// The record one of the searches leaves for two lines, equalised first as the
// program does.
inline RunState SearchedState(void (*search)(RunState&), const std::string& first,
                              const std::string& second) {
  RunState state;
  state.FirstSequence = first;
  state.SecondSequence = second;
  EqualizeLengths(state);
  search(state);
  return state;
}

// The names of the fields in which two records differ; none when they agree.
inline std::vector<std::string> DifferingFields(const RunState& a, const RunState& b) {
  std::vector<std::string> fields;
  if (a.FirstSequence != b.FirstSequence) fields.push_back("FirstSequence");
  if (a.SecondSequence != b.SecondSequence) fields.push_back("SecondSequence");
  if (a.PaddedSecondSequence != b.PaddedSecondSequence) fields.push_back("PaddedSecondSequence");
  if (a.Candidate != b.Candidate) fields.push_back("Candidate");
  if (a.BestArrangement != b.BestArrangement) fields.push_back("BestArrangement");
  if (a.Score != b.Score) fields.push_back("Score");
  if (a.BestScore != b.BestScore) fields.push_back("BestScore");
  return fields;
}
