#include "alignment/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "alignment/equalize_lengths.h"
#include "search_records.h"

namespace {

using Search = void (*)(RunState&);

struct Implementation {
  const char* name;
  Search search;
};

void PrintTo(const Implementation& implementation, std::ostream* out) { *out << implementation.name; }

const Implementation kImplementations[] = {{"Diagonal", &SearchArrangements},
                                           {"Literal", &SearchArrangementsLiteral}};

void ExpectAgreement(const std::string& first, const std::string& second) {
  const RunState fast = SearchedState(&SearchArrangements, first, second);
  const RunState literal = SearchedState(&SearchArrangementsLiteral, first, second);
  EXPECT_THAT(DifferingFields(fast, literal), testing::IsEmpty())
      << "first '" << first << "', second '" << second << "': best '" << fast.BestArrangement << "' "
      << fast.BestScore << " against '" << literal.BestArrangement << "' " << literal.BestScore;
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

class KnownResults : public testing::TestWithParam<std::tuple<Implementation, SearchCase>> {};

TEST_P(KnownResults, MatchTheProcedure) {
  const auto& [implementation, c] = GetParam();
  const RunState state = SearchedState(implementation.search, c.first, c.second);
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

INSTANTIATE_TEST_SUITE_P(Cases, KnownResults,
                         testing::Combine(testing::ValuesIn(kImplementations), testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

class EdgeCases : public testing::TestWithParam<Implementation> {};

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

INSTANTIATE_TEST_SUITE_P(Both, EdgeCases, testing::ValuesIn(kImplementations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScoresBelowTheInitialBest, AreReportedAsReached) {
  // 5000 characters against an empty line: every candidate scores -10000.
  const RunState state = SearchedState(&SearchArrangements, std::string(5000, 'A'), "");
  EXPECT_EQ(state.BestArrangement, std::string(5000, GapSymbol));
  EXPECT_EQ(state.BestScore, -10000);
}

TEST(ScoresBelowTheInitialBest, StillImproveOnTheFirstCandidate) {
  // The first candidate scores -10001 (its one 'A' stands under a 'C'); an
  // arrangement that puts the 'A' under an 'A' reaches -9999, no higher than
  // the initial best, yet reached.
  std::string first(5001, 'A');
  first[1] = 'C';
  std::string second(5001, GapSymbol);
  second[1] = 'A';
  const RunState state = SearchedState(&SearchArrangements, first, second);
  EXPECT_EQ(state.BestScore, -9999);
  ASSERT_EQ(state.BestArrangement.size(), second.size());
  const std::size_t a = state.BestArrangement.find('A');
  EXPECT_NE(a, 1u);
  EXPECT_EQ(state.BestArrangement.find('A', a + 1), std::string::npos);
}

TEST(Agreement, EveryPairOverATwoLetterAlphabetWithGapsUpToLengthFive) {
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
      ExpectAgreement(first, second);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(Agreement, RandomPairsOverManyAlphabets) {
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
      ExpectAgreement(random_string(n), random_string(run % 4 == 0 ? n / 2 : n));
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
