#include "alignment/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "alignment/equalize_lengths.h"
#include "search_records.h"

namespace {

std::string TestName(const std::string& name) {
  std::string clean;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') clean.push_back(c);
  }
  return clean;
}

const NamedSearch kProgramSearch = {"Lanes", [](RunState& state) { SearchArrangements(state); }};
const NamedSearch kByPassSearch = {"ByPass", [](RunState& state) { SearchArrangementsByPass(state); }};
const NamedSearch kLiteralSearch = {"Literal", [](RunState& state) { SearchArrangementsLiteral(state); }};

// Every fast search: the program's, the one by pass, and each lane kernel
// this processor runs.
std::vector<NamedSearch> FastSearches() {
  std::vector<NamedSearch> searches = {kProgramSearch, kByPassSearch};
  for (NamedSearch& variant : LaneVariantsThisProcessorRuns()) searches.push_back(std::move(variant));
  return searches;
}

const auto kSearchName = [](const auto& info) { return TestName(info.param.name); };

// The literal procedure's record for a pair, computed once for all searches.
const RunState& LiteralState(const std::string& first, const std::string& second) {
  static std::map<std::pair<std::string, std::string>, RunState> known;
  const auto key = std::pair{first, second};
  auto found = known.find(key);
  if (found == known.end()) found = known.emplace(key, SearchedState(kLiteralSearch.search, first, second)).first;
  return found->second;
}

void ExpectAgreement(const NamedSearch& fast_search, const std::string& first, const std::string& second) {
  const RunState fast = SearchedState(fast_search.search, first, second);
  const RunState& literal = LiteralState(first, second);
  EXPECT_THAT(DifferingFields(fast, literal), testing::IsEmpty())
      << fast_search.name << ": first '" << first << "', second '" << second << "': best '"
      << fast.BestArrangement << "' " << fast.BestScore << " against '" << literal.BestArrangement << "' "
      << literal.BestScore;
}

struct SearchCase {
  const char* name;
  const char* first;
  const char* second;  // as typed: the search pads it first
  const char* best;
  std::int32_t score;
  const char* final_second;  // SecondSequence after the search; null: not checked
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

const SearchCase kCases[] = {
    {"OneEqualCharacter", "a", "a", "a", 1, "a"},
    {"OneDifferentCharacter", "a", "b", "b", -1, "b"},
    {"OneCharacterAgainstAGap", "a", "", "-", -2, "-"},
    {"SwapFoundSecond", "ab", "ba", "ab", 2, nullptr},
    {"AllCandidatesAlike", "aa", "aa", "aa", 2, nullptr},
    {"TiesKeepTheFirstCandidate", "abc", "xyz", "xyz", -3, nullptr},
    {"PaddedSecond", "ACGT", "ACG", "ACG-", 1, nullptr},
    {"Gattaca", "GATTACA", "TACAGAT", "GATTACA", 7, nullptr},
    {"GapsOnly", "ab", "", "--", -4, nullptr},
    {"NotEveryPermutationIsGenerated", "abcde", "edcba", "cbade", 1, nullptr},
    {"ExactMatch", "abcde", "abcde", "abcde", 5, nullptr},
    {"SecondSequenceStaysRearranged", "abcd", "dcba", nullptr, 0, "dbac"},
};

class KnownResults : public testing::TestWithParam<std::tuple<NamedSearch, SearchCase>> {};

TEST_P(KnownResults, MatchTheProcedure) {
  const auto& [search, c] = GetParam();
  const RunState state = SearchedState(search.search, c.first, c.second);
  RunState padded;
  padded.FirstSequence = c.first;
  padded.SecondSequence = c.second;
  EqualizeLengths(padded);
  EXPECT_EQ(state.PaddedSecondSequence, padded.SecondSequence);
  if (c.best != nullptr) {
    EXPECT_EQ(state.BestArrangement, c.best);
    EXPECT_EQ(state.BestScore, c.score);
  }
  if (c.final_second != nullptr) {
    EXPECT_EQ(state.SecondSequence, c.final_second);
  }
}

const NamedSearch kEverySearchKind[] = {kProgramSearch, kByPassSearch, kLiteralSearch};

INSTANTIATE_TEST_SUITE_P(Cases, KnownResults,
                         testing::Combine(testing::ValuesIn(kEverySearchKind), testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

class EdgeCases : public testing::TestWithParam<NamedSearch> {};

TEST_P(EdgeCases, EmptySequencesKeepTheInitialBest) {
  const RunState state = SearchedState(GetParam().search, "", "");
  EXPECT_EQ(state.BestArrangement, "");
  EXPECT_EQ(state.BestScore, InitialBestScore);
}

TEST_P(EdgeCases, TheFirstCandidateIsKeptWhateverItScores) {
  // A best score above every reachable one stands in for scores below the
  // initial one: the result must still be a candidate that was reached.
  RunState state;
  state.FirstSequence = "abc";
  state.SecondSequence = "xyz";
  state.BestScore = 100;
  GetParam().search(state);
  EXPECT_EQ(state.BestArrangement, "xyz");
  EXPECT_EQ(state.BestScore, -3);
}

INSTANTIATE_TEST_SUITE_P(EverySearch, EdgeCases, testing::ValuesIn(kEverySearchKind), kSearchName);

// The fast searches, each of them held against the literal procedure.
class Agreement : public testing::TestWithParam<NamedSearch> {};

INSTANTIATE_TEST_SUITE_P(FastSearches, Agreement, testing::ValuesIn(FastSearches()), kSearchName);

TEST_P(Agreement, ScoresBelowTheInitialBestAreReportedAsReached) {
  // 5000 characters against an empty line: every candidate scores -10000.
  const RunState state = SearchedState(GetParam().search, std::string(5000, 'A'), "");
  EXPECT_EQ(state.BestArrangement, std::string(5000, GapSymbol));
  EXPECT_EQ(state.BestScore, -10000);
}

TEST_P(Agreement, ScoresBelowTheInitialBestStillImproveOnTheFirstCandidate) {
  // The first candidate scores -10001 (its one 'A' stands under a 'C'); an
  // arrangement that puts the 'A' under an 'A' reaches -9999, no higher than
  // the initial best, yet reached.
  std::string first(5001, 'A');
  first[1] = 'C';
  std::string second(5001, GapSymbol);
  second[1] = 'A';
  const RunState state = SearchedState(GetParam().search, first, second);
  EXPECT_EQ(state.BestScore, -9999);
  ASSERT_EQ(state.BestArrangement.size(), second.size());
  const std::size_t a = state.BestArrangement.find('A');
  EXPECT_NE(a, 1u);
  EXPECT_EQ(state.BestArrangement.find('A', a + 1), std::string::npos);
}

TEST_P(Agreement, EveryPairOverATwoLetterAlphabetWithGapsUpToLengthFive) {
  std::vector<std::string> strings = {""};
  for (std::size_t begin = 0; strings.back().size() < 5;) {
    const std::size_t end = strings.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const char c : {'a', 'b', '-'}) strings.push_back(strings[i] + c);
    }
    begin = end;
  }
  ASSERT_EQ(strings.size(), 364u);
  for (const std::string& first : strings) {
    for (const std::string& second : strings) {
      ExpectAgreement(GetParam(), first, second);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_P(Agreement, RandomPairsOverManyAlphabets) {
  const std::string alphabets[] = {"A", "AC", "ACGT", "ACGTN", "A-", "AC-", "ACGT-", "ACGTN-", "\x80\xff-A"};
  std::mt19937 random(20261222);
  for (const std::string& alphabet : alphabets) {
    std::uniform_int_distribution<std::size_t> length(0, 60);
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    const auto random_string = [&](std::size_t n) {
      std::string s;
      for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[letter(random)]);
      return s;
    };
    for (int run = 0; run < 20; ++run) {
      const std::size_t n = length(random);
      // Mostly equal lengths, sometimes a padded second sequence.
      ExpectAgreement(GetParam(), random_string(n), random_string(run % 4 == 0 ? n / 2 : n));
      if (testing::Test::HasFailure()) return;
    }
  }
}

// A pair of length n over a few letters and the gap.
std::pair<std::string, std::string> RandomPair(std::size_t n, std::mt19937& random) {
  static constexpr char kLetters[] = "ACGT-";
  std::uniform_int_distribution<int> letter(0, 4);
  std::pair<std::string, std::string> pair;
  for (std::size_t i = 0; i < n; ++i) {
    pair.first.push_back(kLetters[letter(random)]);
    pair.second.push_back(kLetters[letter(random)]);
  }
  return pair;
}

// The n - 1 passes fill blocks of 4, 8, 16 or 32 lanes, whichever a kernel
// has: one pass fewer than a block, a full block, one more, and a last block
// with a single pass.
TEST_P(Agreement, PassCountsAroundFullBlocksOfLanes) {
  std::mt19937 random(20261222);
  for (const std::size_t lanes : {4, 8, 16, 32}) {
    for (const std::size_t passes : {lanes - 1, lanes, lanes + 1, 2 * lanes + 1}) {
      const auto [first, second] = RandomPair(passes + 1, random);
      ExpectAgreement(GetParam(), first, second);
    }
  }
}

// The state that pass `pass` starts from: positions 2..n turned pass - 1
// places to the left.
std::string PassStartState(const std::string& padded, std::size_t pass) {
  std::string state = padded;
  std::rotate(state.begin() + 1, state.begin() + 1 + static_cast<std::ptrdiff_t>((pass - 1) % (padded.size() - 1)),
              state.end());
  return state;
}

// With distinct characters, the first sequence equal to the state of pass
// q + 1 is first reached by pass q in its first row, and equal to the state
// of pass q + 2 by pass q in its last row, which is made from the state of
// pass q + 1. Pass q here is the last lane of a block or a lane beside it.
TEST_P(Agreement, TheBestInAPassAtTheEdgeOfABlock) {
  for (const std::size_t lanes : {4, 8, 16, 32}) {
    std::string second;
    for (std::size_t i = 0; i < 2 * lanes + 3; ++i) second.push_back(static_cast<char>('.' + 1 + i));
    for (const std::size_t pass : {lanes - 1, lanes, lanes + 1}) {
      for (const std::size_t ahead : {1, 2}) {
        const std::string first = PassStartState(second, pass + ahead);
        const RunState state = SearchedState(GetParam().search, first, second);
        EXPECT_EQ(state.BestArrangement, first) << "pass " << pass << ", ahead " << ahead;
        EXPECT_EQ(state.BestScore, static_cast<std::int32_t>(first.size()));
        ExpectAgreement(GetParam(), first, second);
      }
    }
  }
}

// The lane variants alone, each held against the 32-bit sweep of the first
// kernel this processor runs, which is exact for any length in reach.
class LaneVariants : public testing::TestWithParam<NamedSearch> {};

INSTANTIATE_TEST_SUITE_P(ThisProcessor, LaneVariants, testing::ValuesIn(LaneVariantsThisProcessorRuns()),
                         kSearchName);

// On "A-" against itself the difference of the first state's diagonals
// grows by 3 at every position: at 11000 characters it outgrows 16-bit
// lanes, and its block is swept again in 32-bit ones.
TEST_P(LaneVariants, BlocksThatOutgrowNarrowLanes) {
  std::string first;
  for (int i = 0; i < 5500; ++i) first += "A-";
  std::string second = first;
  second[7] = 'G';
  const auto wide_reference = [](RunState& state) {
    for (const lane_search::LaneKernel& kernel : lane_search::CompiledLaneKernels()) {
      if (!lane_search::ProcessorRuns(kernel)) continue;
      for (const lane_search::LaneSweep& sweep : kernel.sweeps()) {
        if (std::string(sweep.name) == "32_compare") return lane_search::SearchWithSweep(state, sweep.sweep, nullptr);
      }
    }
  };
  const RunState reference = SearchedState(wide_reference, first, second);
  EXPECT_THAT(DifferingFields(SearchedState(GetParam().search, first, second), reference), testing::IsEmpty());
}

class RecordedProgress final : public SearchProgress {
 public:
  void PassesDone(std::size_t done, std::size_t total) override { calls.emplace_back(done, total); }
  std::vector<std::pair<std::size_t, std::size_t>> calls;
};

TEST(Progress, CountsThePassesInOrderAndLeavesTheResultAlone) {
  std::mt19937 random(5);
  for (const std::size_t n : {3, 40, 1000}) {
    const auto [first, second] = RandomPair(n, random);
    RecordedProgress progress;
    RunState observed;
    observed.FirstSequence = first;
    observed.SecondSequence = second;
    SearchArrangements(observed, progress);
    EXPECT_THAT(DifferingFields(observed, SearchedState(kProgramSearch.search, first, second)), testing::IsEmpty());
    ASSERT_FALSE(progress.calls.empty()) << "n = " << n;
    EXPECT_EQ(progress.calls.back().first, n - 1) << "n = " << n;
    for (std::size_t call = 0; call < progress.calls.size(); ++call) {
      EXPECT_EQ(progress.calls[call].second, n);
      if (call > 0) {
        EXPECT_GT(progress.calls[call].first, progress.calls[call - 1].first);
      }
    }
  }
}

}  // namespace
