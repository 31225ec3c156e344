// What the unit tests and the fuzz target share to hold the searches against
// each other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "alignment/equalize_lengths.h"
#include "alignment/pair_score.h"
#include "alignment/pass_states.h"
#include "alignment/search.h"
#include "alignment/search_lanes.h"
#include "core/run_state.h"

using Search = std::function<void(core::RunState&)>;

// The record a search leaves for two lines, equalised first as the program
// does.
inline core::RunState SearchedState(const Search& search, const std::string& first,
                                    const std::string& second) {
  core::RunState state;
  state.FirstSequence = first;
  state.SecondSequence = second;
  alignment::EqualizeLengths(state);
  search(state);
  return state;
}

// The names of the fields in which two records differ; none when they agree.
inline std::vector<std::string> DifferingFields(const core::RunState& a, const core::RunState& b) {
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

// A search by name, for messages and test names.
struct NamedSearch {
  std::string name;
  Search search;
};

inline void PrintTo(const NamedSearch& search, std::ostream* out) { *out << search.name; }

// Every sweep of every compiled lane kernel that this processor runs: 8-,
// 16- and 32-bit lanes, weights by table and by comparison, whatever the
// length; only those of the kernels that `keep` keeps, when given.
inline std::vector<NamedSearch> LaneVariantsThisProcessorRuns(
    bool (*keep)(const alignment::lane_search::LaneKernel&) = nullptr) {
  std::vector<NamedSearch> variants;
  for (const alignment::lane_search::LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels()) {
    if (!alignment::lane_search::ProcessorRuns(kernel) || (keep != nullptr && !keep(kernel))) continue;
    for (const alignment::lane_search::LaneSweep& sweep : kernel.sweeps()) {
      const alignment::lane_search::SweepPasses passes = sweep.sweep;
      const alignment::lane_search::BoundStates bound = kernel.bound;
      variants.push_back(
          {std::string(kernel.name) + "_" + sweep.name, [passes, bound](core::RunState& state) {
             alignment::lane_search::SearchWithSweep(state, passes, bound, nullptr);
           }});
    }
  }
  return variants;
}

// The best raised score of the candidates made from each state q = 1..n-1,
// at index q - 1, by the literal procedure: the rows j < n of pass q, and
// row n of pass q - 1, which starts from state q (pass n - 1's from state 1).
inline std::vector<std::int64_t> LiteralStateBests(const std::string& first, const std::string& padded) {
  const std::size_t n = first.size();
  std::vector<std::int64_t> bests(n - 1, std::numeric_limits<std::int64_t>::min());
  for (std::size_t pass = 1; pass < n; ++pass) {
    std::string second = alignment::PassStart(padded, pass);
    for (std::size_t j = 1; j <= n; ++j) {
      alignment::ExchangeCyclic(second, j);
      std::string candidate = second;
      const std::size_t state = j < n ? pass : pass % (n - 1) + 1;
      for (std::size_t k = 1; k <= n; ++k) {
        alignment::ExchangeCyclic(candidate, k);
        std::int64_t score = 0;
        for (std::size_t i = 0; i < n; ++i) score += alignment::RaisedPairScore(first[i], candidate[i]);
        bests[state - 1] = std::max(bests[state - 1], score);
      }
    }
  }
  return bests;
}
