// What the unit tests and the fuzz target share to hold the searches against
// each other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "alignment/equalize_lengths.h"
#include "alignment/lanes/search_lanes.h"
#include "alignment/model/pair_score.h"
#include "alignment/model/pass_states.h"
#include "alignment/search.h"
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

// Candidate `at` of a second sequence of length n, position by position: its
// character i is the second sequence's character sources[i]. Read off the
// candidates of sequences that spell the positions' numbers bit by bit.
inline std::vector<std::size_t> CandidateSources(std::size_t n, alignment::CandidatePosition at) {
  std::vector<std::size_t> sources(n, 0);
  for (std::size_t bit = 0; (std::size_t{1} << bit) < n; ++bit) {
    std::string bits(n, '0');
    for (std::size_t i = 0; i < n; ++i) bits[i] = static_cast<char>('0' + ((i >> bit) & 1));
    std::string candidate = alignment::PassStart(bits, at.pass);
    for (std::size_t p = 1; p <= at.j; ++p) alignment::ExchangeCyclic(candidate, p);
    for (std::size_t p = 1; p <= at.k; ++p) alignment::ExchangeCyclic(candidate, p);
    for (std::size_t i = 0; i < n; ++i) sources[i] |= static_cast<std::size_t>(candidate[i] - '0') << bit;
  }
  return sources;
}

// The second sequence whose candidate `at` is `first`, for n >= 2.
inline std::string SecondArrangedInto(const std::string& first, alignment::CandidatePosition at) {
  const std::vector<std::size_t> sources = CandidateSources(first.size(), at);
  std::string second(first.size(), core::GapSymbol);
  for (std::size_t i = 0; i < first.size(); ++i) second[sources[i]] = first[i];
  return second;
}

// A candidate of a pair of length n >= 2, any pass, row and column alike.
inline alignment::CandidatePosition RandomCandidate(std::size_t n, std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> pass(1, n - 1);
  std::uniform_int_distribution<std::size_t> exchanges(1, n);
  const std::size_t p = pass(random);
  const std::size_t j = exchanges(random);
  return {p, j, exchanges(random)};
}

// A related pair: the second sequence arranged so that one of its candidates
// is `first`, then about `changes_per_1000` in 1000 of its characters
// changed to others of `letters`.
inline std::pair<std::string, std::string> RelatedTo(const std::string& first, const std::string& letters,
                                                     std::size_t changes_per_1000, std::mt19937& random) {
  std::string second = SecondArrangedInto(first, RandomCandidate(first.size(), random));
  std::uniform_int_distribution<std::size_t> per_1000(0, 999);
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  for (char& c : second) {
    if (per_1000(random) < changes_per_1000) c = letters[letter(random)];
  }
  return {first, second};
}

// 13 codes that no hash labels beside the gap, a1's character being the gap:
// the sweep by local codes recodes a stretch of A holding them by comparison.
inline constexpr std::uint8_t kUnhashable[] = {35, 44, 22, 21, 3, 30, 28, 25, 37, 32, 38, 14, 16};

// Codes 1 .. 70 where both sequences hold them: the bytes from 0x80 on.
inline std::string BytesOfCodesUpTo70() {
  std::string letters;
  for (int code = 1; code <= 70; ++code) letters.push_back(static_cast<char>(0x7f + code));
  return letters;
}
