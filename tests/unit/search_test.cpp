#include "alignment/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "alignment/by_pass/search_by_pass.h"
#include "alignment/equalize_lengths.h"
#include "search_records.h"
#include "test_scale.h"

namespace {

std::string TestName(const std::string& name) {
  std::string clean;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') clean.push_back(c);
  }
  return clean;
}

const NamedSearch kProgramSearch = {"Lanes",
                                    [](core::RunState& state) { alignment::SearchArrangements(state); }};
const NamedSearch kByPassSearch = {"ByPass",
                                   [](core::RunState& state) { alignment::SearchArrangementsByPass(state); }};
const NamedSearch kLiteralSearch = {
    "Literal", [](core::RunState& state) { alignment::SearchArrangementsLiteral(state); }};

// The kernels that take the long pairs: every one where the build runs
// every case; elsewhere the chosen kernel alone, whose sweeps cover every
// lane width and way of finding weights, the other kernels being built from
// the same source.
bool TakesLongPairs(const alignment::lane_search::LaneKernel& kernel) {
  return test_scale::kEveryCase || &kernel == alignment::lane_search::ChosenLaneKernel();
}

// Every fast search: the program's, the one by pass, and each lane kernel
// this processor runs; only those of the kernels that `keep` keeps, when
// given.
std::vector<NamedSearch> FastSearches(bool (*keep)(const alignment::lane_search::LaneKernel&) = nullptr) {
  std::vector<NamedSearch> searches = {kProgramSearch, kByPassSearch};
  for (NamedSearch& variant : LaneVariantsThisProcessorRuns(keep)) searches.push_back(std::move(variant));
  return searches;
}

const auto kSearchName = [](const auto& info) { return TestName(info.param.name); };

// The literal procedure's record for a pair, computed once for all searches.
const core::RunState& LiteralState(const std::string& first, const std::string& second) {
  static std::map<std::pair<std::string, std::string>, core::RunState> known;
  const auto key = std::pair{first, second};
  auto found = known.find(key);
  if (found == known.end())
    found = known.emplace(key, SearchedState(kLiteralSearch.search, first, second)).first;
  return found->second;
}

void ExpectAgreement(const NamedSearch& fast_search, const std::string& first, const std::string& second) {
  const core::RunState fast = SearchedState(fast_search.search, first, second);
  const core::RunState& literal = LiteralState(first, second);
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
  const core::RunState state = SearchedState(search.search, c.first, c.second);
  core::RunState padded;
  padded.FirstSequence = c.first;
  padded.SecondSequence = c.second;
  alignment::EqualizeLengths(padded);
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
  const core::RunState state = SearchedState(GetParam().search, "", "");
  EXPECT_EQ(state.BestArrangement, "");
  EXPECT_EQ(state.BestScore, core::InitialBestScore);
}

TEST_P(EdgeCases, TheFirstCandidateIsKeptWhateverItScores) {
  // A best score above every reachable one stands in for scores below the
  // initial one: the result must still be a candidate that was reached.
  core::RunState state;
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

// The fast searches on pairs of thousands of characters, whose scores fall
// below the initial best.
class LongPairScores : public testing::TestWithParam<NamedSearch> {};

INSTANTIATE_TEST_SUITE_P(FastSearches, LongPairScores, testing::ValuesIn(FastSearches(TakesLongPairs)),
                         kSearchName);

TEST_P(LongPairScores, ScoresBelowTheInitialBestAreReportedAsReached) {
  // 5000 characters against an empty line: every candidate scores -10000.
  const core::RunState state = SearchedState(GetParam().search, std::string(5000, 'A'), "");
  EXPECT_EQ(state.BestArrangement, std::string(5000, core::GapSymbol));
  EXPECT_EQ(state.BestScore, -10000);
}

TEST_P(LongPairScores, ScoresBelowTheInitialBestStillImproveOnTheFirstCandidate) {
  // The first candidate scores -10001 (its one 'A' stands under a 'C'); an
  // arrangement that puts the 'A' under an 'A' reaches -9999, no higher than
  // the initial best, yet reached.
  std::string first(5001, 'A');
  first[1] = 'C';
  std::string second(5001, core::GapSymbol);
  second[1] = 'A';
  const core::RunState state = SearchedState(GetParam().search, first, second);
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
  std::size_t pair = 0;
  for (const std::string& first : strings) {
    for (const std::string& second : strings) {
      if (!test_scale::Sampled(pair++)) continue;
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
    for (std::size_t run = 0; run < test_scale::Count(20); ++run) {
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
  std::rotate(state.begin() + 1,
              state.begin() + 1 + static_cast<std::ptrdiff_t>((pass - 1) % (padded.size() - 1)), state.end());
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
        const core::RunState state = SearchedState(GetParam().search, first, second);
        EXPECT_EQ(state.BestArrangement, first) << "pass " << pass << ", ahead " << ahead;
        EXPECT_EQ(state.BestScore, static_cast<std::int32_t>(first.size()));
        ExpectAgreement(GetParam(), first, second);
      }
    }
  }
}

// The lane variants alone, each held against the 32-bit sweep by
// comparison of the first kernel this processor runs.
class LaneVariants : public testing::TestWithParam<NamedSearch> {};

INSTANTIATE_TEST_SUITE_P(ThisProcessor, LaneVariants,
                         testing::ValuesIn(LaneVariantsThisProcessorRuns(TakesLongPairs)), kSearchName);

// On "A-" against itself the difference of the first state's diagonals
// grows by 3 at every position: at 11000 characters it outgrows 16 bits,
// and only the 32-bit state holds it.
TEST_P(LaneVariants, BlocksThatOutgrowNarrowLanes) {
  std::string first;
  for (int i = 0; i < 5500; ++i) first += "A-";
  std::string second = first;
  second[7] = 'G';
  const auto wide_reference = [](core::RunState& state) {
    for (const alignment::lane_search::LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels()) {
      if (!alignment::lane_search::ProcessorRuns(kernel)) continue;
      for (const alignment::lane_search::LaneSweep& sweep : kernel.sweeps()) {
        if (std::string(sweep.name) == "32_compare")
          return alignment::lane_search::SearchWithSweep(state, sweep.sweep, kernel.bound, nullptr);
      }
    }
  };
  const core::RunState reference = SearchedState(wide_reference, first, second);
  EXPECT_THAT(DifferingFields(SearchedState(GetParam().search, first, second), reference),
              testing::IsEmpty());
}

// Pairs whose characters need just as many codes as a table holds, and one
// more (the gap always has a code of its own), with the gap in the first
// sequence, in the second, as the second's first character, or padding a
// short first sequence. Bytes that only one sequence holds share one code
// of that sequence: some pairs hold many such bytes, more than a table
// holds with the bytes both hold, yet need only as many codes.
struct AlphabetEdge {
  const char* name;
  std::size_t codes;
  std::size_t first_only;   // bytes only the first sequence holds
  std::size_t second_only;  // bytes only the second holds
  const char* gaps;         // "none", "first", "second", "leading" or "short first"
};

const AlphabetEdge kAlphabetEdges[] = {
    {"Codes16GapInFirst", 16, 0, 0, "first"},
    {"Codes17GapInFirst", 17, 0, 0, "first"},
    {"Codes32GapInSecond", 32, 0, 0, "second"},
    {"Codes33GapInSecond", 33, 0, 0, "second"},
    {"Codes64GapLeading", 64, 0, 0, "leading"},
    {"Codes65GapLeading", 65, 0, 0, "leading"},
    {"Codes16GapLeading", 16, 0, 0, "leading"},
    {"Codes33GapInFirst", 33, 0, 0, "first"},
    {"Codes65GapInSecond", 65, 0, 0, "second"},
    {"Codes256GapInFirst", 256, 0, 0, "first"},
    {"Codes16OneSidedBytesNoGaps", 16, 5, 8, "none"},
    {"Codes17OneSidedBytesGapInFirst", 17, 5, 8, "first"},
    {"Codes17ManyOneSidedBytesGapInSecond", 17, 20, 20, "second"},
    {"Codes32SecondOnlyBytesGapInSecond", 32, 0, 10, "second"},
    {"Codes33FirstOnlyBytesGapLeading", 33, 3, 0, "leading"},
    {"Codes64OneSidedBytesGapInFirst", 64, 4, 6, "first"},
    {"Codes64SecondOnlyBytesShortFirst", 64, 0, 5, "short first"},
    {"Codes65SecondOnlyBytesNoGaps", 65, 0, 6, "none"},
    {"Codes65FirstOnlyBytesGapInSecond", 65, 2, 0, "second"},
};

// `count` distinct bytes other than the gap, from both sides of 0x80.
std::string DistinctLetters(std::size_t count) {
  std::string letters;
  for (int byte = 0; letters.size() < count; ++byte) {
    const char c = static_cast<char>((byte * 37 + 11) % 256);
    if (c != core::GapSymbol && letters.find(c) == std::string::npos) letters.push_back(c);
  }
  return letters;
}

// The pair of an edge. Each line holds each of its letters once, as far as
// they fit, then random ones of its letters, and two gaps where asked; a
// pair with more letters than fit has a padded second sequence.
std::pair<std::string, std::string> EdgePair(const AlphabetEdge& edge, std::mt19937& random) {
  const std::size_t sides = (edge.first_only > 0 ? 1 : 0) + (edge.second_only > 0 ? 1 : 0);
  const std::size_t shared = edge.codes - 1 - sides;
  const std::string letters = DistinctLetters(shared + edge.first_only + edge.second_only);
  const std::string first_letters = letters.substr(0, shared + edge.first_only);
  const std::string second_letters = letters.substr(0, shared) + letters.substr(shared + edge.first_only);
  const std::size_t n =
      std::clamp<std::size_t>(std::max(first_letters.size(), second_letters.size()) + 3, 40, 72);
  const std::string gaps = edge.gaps;
  const auto line = [&](const std::string& own, std::size_t length, bool with_gaps) {
    std::string s = own.substr(0, length);
    std::uniform_int_distribution<std::size_t> letter(0, own.size() - 1);
    while (s.size() < length) s.push_back(own[letter(random)]);
    if (with_gaps) s[length - 1] = s[length - 2] = core::GapSymbol;
    std::shuffle(s.begin(), s.end(), random);
    return s;
  };
  const std::string first =
      line(first_letters, gaps == "short first" ? first_letters.size() : n, gaps == "first");
  std::string second = line(second_letters, n, gaps == "second" || gaps == "leading");
  if (gaps == "leading")
    std::iter_swap(second.begin(), std::find(second.begin(), second.end(), core::GapSymbol));
  if (edge.codes > n) second.resize(n / 2);
  return {first, second};
}

TEST_P(Agreement, AlphabetsAtTheEdgesOfTheTables) {
  std::mt19937 random(17);
  for (const AlphabetEdge& edge : kAlphabetEdges) {
    const auto [first, second] = EdgePair(edge, random);
    SCOPED_TRACE(edge.name);
    ExpectAgreement(GetParam(), first, second);
  }
}

// Narrow lanes sweep positions 3 .. n - 1 in chunks of 41, or of 21 by
// comparison without AVX-512: lengths that end a chunk of either one
// position early, exactly, and one position late, once and twice over.
TEST_P(Agreement, LengthsAroundTheEdgesOfChunks) {
  std::mt19937 random(21);
  for (const std::size_t n : {23, 24, 25, 43, 44, 45, 46, 84, 85, 86}) {
    const auto [first, second] = RandomPair(n, random);
    ExpectAgreement(GetParam(), first, second);
    // A pair whose differences grow at every position.
    std::string periodic;
    for (std::size_t i = 0; i < n; ++i) periodic.push_back(i % 2 == 0 ? 'A' : core::GapSymbol);
    ExpectAgreement(GetParam(), periodic, periodic);
  }
}

// Weights by comparison leave out the gaps of the first sequence in chunks
// that hold none: pairs beyond every table with gaps in the first sequence
// at the edges of chunks (positions 3 .. 43, 44 .. 84, 85, then the last
// in chunks of 41; 3 .. 23, 24 .. 44, 45 .. 65, 66 .. 85 in chunks of 21;
// 44 .. 84 and 45 .. 65 cross from one word of gap bits into the next),
// before them, or nowhere, and gaps in the second, so that a gap of the
// first weighs differently in different candidates.
TEST_P(Agreement, GapsOfTheFirstSequenceAtTheEdgesOfChunks) {
  constexpr std::size_t kLength = 86;
  const std::vector<std::vector<std::size_t>> gap_positions = {
      {}, {1, 2}, {3}, {23}, {24}, {43}, {44, 45}, {63, 64}, {65}, {66}, {84}, {85}, {86}};
  std::mt19937 random(70);
  for (const std::vector<std::size_t>& positions : gap_positions) {
    // 85 letters, of which at least 80 both sequences hold: more than 64
    // codes.
    std::string first = DistinctLetters(kLength - 1);
    first.push_back(first[0]);
    std::string second = first;
    std::shuffle(first.begin(), first.end(), random);
    std::shuffle(second.begin(), second.end(), random);
    for (const std::size_t position : positions) first[position - 1] = core::GapSymbol;
    for (const std::size_t position : {5, 30, 50}) second[position] = core::GapSymbol;
    SCOPED_TRACE(testing::PrintToString(positions));
    ExpectAgreement(GetParam(), first, second);
  }
}

// Beyond 64 codes the sweep by local codes labels each stretch's codes by a
// hash of their two halves (alignment/lanes/nibble_hash.h), and recodes a stretch
// that no hash labels by comparison. The first stretch here, positions 3 ..
// 14 and the one before, holds 13 codes that no hash gives labels of their
// own beside the gap's (a1's character is the gap); the others have hashes.
TEST_P(Agreement, StretchesOfLocalCodesWithAndWithoutAHash) {
  const std::string letters = BytesOfCodesUpTo70();
  std::mt19937 random(71);
  std::string first = letters;
  std::shuffle(first.begin(), first.end(), random);
  std::string second = core::GapSymbol + letters + first.substr(0, 13);
  std::shuffle(second.begin() + 1, second.end(), random);
  std::string stretch(1, letters[0]);
  for (const std::uint8_t code : kUnhashable) stretch.push_back(letters[code - 1]);
  ExpectAgreement(GetParam(), stretch + first, second);
}

// An exact match of 18,000 characters that only a candidate mixing two
// shifts of the second sequence reaches: its best needs both differences of
// the diagonals to grow the same way far past the range of 16 bits.
std::pair<std::string, std::string> TwoShiftMatch() {
  constexpr std::size_t kLength = 18000;
  static constexpr char kLetters[] = "ACGT-";
  std::mt19937 random(18000);
  std::uniform_int_distribution<int> letter(0, 4);
  std::string b;
  while (b.size() < kLength) {
    const char c = kLetters[letter(random)];
    if (b.size() == 1 && c == b[0]) continue;
    b.push_back(c);
  }
  constexpr std::size_t kHalf = kLength / 2;
  const std::string first = b.substr(2, kHalf) + b[1] + b.substr(kHalf + 2) + b[0];
  return {first, b};
}

// The lane variants alone on pairs too long for the literal search: each
// is held against the search by pass or against the answer itself.
class LongPairs : public testing::TestWithParam<NamedSearch> {};

// The kernels with vector lanes: the others, which the program never runs,
// take seconds a pair here.
std::vector<NamedSearch> ManyLaneVariantsThisProcessorRuns() {
  return LaneVariantsThisProcessorRuns([](const alignment::lane_search::LaneKernel& kernel) {
    return kernel.lanes == alignment::lane_search::Lanes::kVector && TakesLongPairs(kernel);
  });
}

INSTANTIATE_TEST_SUITE_P(ThisProcessor, LongPairs, testing::ValuesIn(ManyLaneVariantsThisProcessorRuns()),
                         kSearchName);

TEST_P(LongPairs, AnExactMatchReachedByMixingTwoShifts) {
  const auto [first, second] = TwoShiftMatch();
  const core::RunState state = SearchedState(GetParam().search, first, second);
  EXPECT_EQ(state.BestArrangement, first);
  EXPECT_EQ(state.BestScore, 18000);
}

// Candidate (pass, j, k) of `padded`, built by its exchanges.
std::string CandidateOf(const std::string& padded, std::size_t pass, std::size_t j, std::size_t k) {
  std::string candidate = PassStartState(padded, pass);
  for (std::size_t p = 1; p <= j; ++p) alignment::ExchangeCyclic(candidate, p);
  for (std::size_t p = 1; p <= k; ++p) alignment::ExchangeCyclic(candidate, p);
  return candidate;
}

std::string RandomLetters(std::size_t n, int letters, std::mt19937& random) {
  std::uniform_int_distribution<int> letter(0, letters - 1);
  std::string line(n, 'a');
  for (char& c : line) c = static_cast<char>('a' + letter(random));
  return line;
}

// Related pairs, where the bound leaves most passes out: copies with
// changes, insertions and deletions, turned copies whose best pass comes
// late; ties across passes, where the first pass to reach the best is kept
// (identical and periodic lines); a first line that only a candidate of the
// last pass, of the last exchange of a row, or of the last row of a pass
// matches. Lengths below the search by pass's probe and above it.
TEST_P(Agreement, RelatedPairsWhereTheBoundLeavesMostPassesOut) {
  std::mt19937 random(26);
  std::size_t index = 0;
  for (const std::size_t n : {40, 70}) {
    const std::string padded = RandomLetters(n, 4, random);
    std::string changed = padded;
    for (std::size_t i = 3; i < n; i += 10) changed[i] = 'e';
    std::string indels = padded;
    indels.insert(n / 3, "e");
    indels.erase(2 * n / 3, 1);
    std::string turned = PassStartState(padded, n - 3);
    turned[5] = turned[n / 2] = 'e';
    std::string period2, period3;
    for (std::size_t i = 0; i < n; ++i) {
      period2.push_back("ab"[i % 2]);
      period3.push_back("abc"[i % 3]);
    }
    const struct {
      const char* name;
      std::string first;
      std::string second;  // as typed: the search pads it
    } pairs[] = {
        {"a tenth changed", changed, padded},
        {"an insertion and a deletion", indels, padded},
        {"turned, the best late", turned, padded},
        {"identical", padded, padded},
        {"period 2", period2, period2.substr(1) + "a"},
        {"period 3", period3, period3.substr(2) + "ab"},
        {"period 3 against a copy", period3, period3},
        {"last pass", PassStartState(padded, n - 1), padded},
        {"last exchange", CandidateOf(padded, n / 2, n / 3, n), padded},
        {"last row", CandidateOf(padded, n - 2, n, n / 2), padded},
        {"a shorter copy", padded, padded.substr(0, n - 5)},
    };
    for (const auto& pair : pairs) {
      if (!test_scale::Sampled(index++)) continue;
      SCOPED_TRACE(std::string(pair.name) + ", n = " + std::to_string(n));
      ExpectAgreement(GetParam(), pair.first, pair.second);
    }
  }
}

// Related pairs padded with 1 to 33 gaps, so that the padding begins at
// every place of a block of the search by pass's bound and of its coarse
// blocks (65 characters are 64 positions past the first, two coarse
// blocks), the best pass at the start or late: most passes are left out,
// and the scans between them make the sums afresh or take them carried.
TEST_P(Agreement, PaddedRelatedPairsWithThePaddingBeginningAtEveryPlaceOfABlock) {
  std::mt19937 random(27);
  constexpr std::size_t n = 65;
  const std::string first = RandomLetters(n, 4, random);
  std::string changed = first;
  for (std::size_t i = 4; i < n; i += 10) changed[i] = 'e';
  const std::string turned = PassStartState(changed, 2 * n / 3);
  std::size_t index = 0;
  for (std::size_t gaps = 1; gaps <= 33; ++gaps) {
    if (!test_scale::Sampled(index++)) continue;
    SCOPED_TRACE(std::to_string(gaps) + " gaps");
    ExpectAgreement(GetParam(), first, changed.substr(0, n - gaps));
    if (gaps % 8 == 1) ExpectAgreement(GetParam(), first, turned.substr(0, n - gaps));
  }
}

// The candidates k < n of the last row of a pass repeat candidates of its
// earlier rows, whatever the characters: so the search by pass takes only
// that row's last candidate, and a best located in the last row is that
// candidate (the candidates are compared as arrangements of
// positions, which distinct characters show).
TEST(LastRow, RepeatsEarlierRowsOfItsPassButForItsLastExchange) {
  for (std::size_t n = 3; n <= 9; ++n) {
    std::string padded;
    for (std::size_t i = 0; i < n; ++i) padded.push_back(static_cast<char>('a' + i));
    for (std::size_t pass = 1; pass < n; ++pass) {
      std::set<std::string> earlier;
      for (std::size_t j = 1; j < n; ++j) {
        for (std::size_t k = 1; k <= n; ++k) earlier.insert(CandidateOf(padded, pass, j, k));
      }
      for (std::size_t k = 1; k < n; ++k) {
        EXPECT_TRUE(earlier.count(CandidateOf(padded, pass, n, k)))
            << "n = " << n << ", pass " << pass << ", k " << k;
      }
    }
  }
}

// Pairs where the bound leaves most blocks of states out: a line and its
// copy, a copy with changes, a turned copy; ties across many passes
// (periodic and identical lines, where the first pass to reach the best is
// kept); and a first line that only one candidate matches: one of the last
// pass, one of the last exchange of a row, one of the last row of a pass.
TEST_P(LongPairs, PrunedSearchesAgreeWithTheSearchByPass) {
  std::mt19937 random(23);
  const std::size_t n = 1500;
  const std::string padded = RandomLetters(n, 26, random);
  std::string changed = padded;
  for (std::size_t i = 0; i < n; i += 9) changed[i] = 'a';
  std::string periodic;
  for (std::size_t i = 0; i < n; ++i) periodic.push_back("abc"[i % 3]);
  // Unrelated, over two letters and the gap, the second shorter: the bound
  // leaves little out, and what it leaves must be left rightly.
  std::string gapped_first;
  std::string gapped_second;
  std::uniform_int_distribution<int> symbol(0, 2);
  for (std::size_t i = 0; i < n; ++i) gapped_first.push_back("ac-"[symbol(random)]);
  for (std::size_t i = 0; i + 100 < n; ++i) gapped_second.push_back("ac-"[symbol(random)]);
  const struct {
    const char* name;
    std::string first;
    std::string second;
  } pairs[] = {
      {"two letters and the gap", gapped_first, gapped_second},
      {"identical", padded, padded},
      {"changed copy", changed, padded},
      {"turned copy", padded.substr(700) + padded.substr(0, 700), padded},
      {"periodic", periodic.substr(1) + "a", periodic},
      {"two letters alike", std::string(n, 'a'), periodic},
      {"last pass", PassStartState(padded, n - 1), padded},
      {"last exchange", CandidateOf(padded, 600, 300, n), padded},
      {"last row", CandidateOf(padded, 900, n, 400), padded},
  };
  for (const auto& pair : pairs) {
    const core::RunState by_pass = SearchedState(kByPassSearch.search, pair.first, pair.second);
    EXPECT_THAT(DifferingFields(SearchedState(GetParam().search, pair.first, pair.second), by_pass),
                testing::IsEmpty())
        << pair.name;
  }
}

// The tightest bound there is, each state's own best candidate: states
// then reach the best score exactly, in passes before and after the best
// found so far, and only the first of them may stand.
std::size_t TightBound(const std::string& first, const std::string& padded, std::size_t first_state,
                       std::size_t count, std::size_t positions, std::int64_t /*stop_below*/,
                       const alignment::lane_search::StateBounds& out,
                       alignment::lane_search::BoundReport* report) {
  static std::map<std::pair<std::string, std::string>, std::vector<std::int64_t>> known;
  auto found = known.find({first, padded});
  if (found == known.end())
    found = known.emplace(std::pair{first, padded}, LiteralStateBests(first, padded)).first;
  for (std::size_t q = first_state; q < first_state + count; ++q) {
    std::int32_t score = 0;
    for (std::size_t m = 1; m <= positions; ++m)
      score += alignment::RaisedPairScore(first[m - 1], alignment::StateCharacter(padded, q, m));
    out.bound[q - first_state] = static_cast<std::int32_t>(found->second[q - 1]);
    out.score[q - first_state] = score;
  }
  if (report != nullptr) report->StatesBounded(count, count * positions);
  return count * positions;
}

// The sweeps of one lane, where a block is a single state: every pair over
// two letters up to length 7 (a sample of them in slow builds), its blocks
// chosen by the tight bound.
TEST(PrunedSchedule, KeepsTheFirstBestPassOfEverySmallPairStateByState) {
  std::vector<const alignment::lane_search::LaneSweep*> one_lane;
  for (const alignment::lane_search::LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels()) {
    if (kernel.lanes != alignment::lane_search::Lanes::kOne || !alignment::lane_search::ProcessorRuns(kernel))
      continue;
    for (const alignment::lane_search::LaneSweep& sweep : kernel.sweeps()) one_lane.push_back(&sweep);
  }
  if (one_lane.empty()) GTEST_SKIP() << "no one-lane kernel is compiled here";
  const auto sweep = one_lane.front()->sweep;
  const NamedSearch search = {"one lane", [sweep](core::RunState& state) {
                                alignment::lane_search::SearchWithSweep(state, sweep, &TightBound, nullptr);
                              }};
  for (const std::string alphabet : {"ab", "a-"}) {
    for (std::size_t n = 3; n <= 7; ++n) {
      for (std::size_t a = 0; a < (1u << n); ++a) {
        for (std::size_t b = 0; b < (1u << n); ++b) {
          if (!test_scale::Sampled(a * ((1u << n) + 1) + b)) continue;  // every b, over the a
          std::string first, second;
          for (std::size_t i = 0; i < n; ++i) {
            first.push_back(alphabet[(a >> i) & 1]);
            second.push_back(alphabet[(b >> i) & 1]);
          }
          ExpectAgreement(search, first, second);
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// Every sweep of every kernel, its blocks chosen by the tight bound, on
// pairs with many passes reaching the best: periodic lines, lines of one
// letter, random lines over two letters.
TEST(PrunedSchedule, KeepsTheFirstBestPassWhenBoundsAreTight) {
  std::mt19937 random(24);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::size_t n : {7, 12, 19, 26}) {
    std::string two, three;
    for (std::size_t i = 0; i < n; ++i) {
      two.push_back("ab"[i % 2]);
      three.push_back("ab-"[i % 3]);
    }
    pairs.push_back({two, two});
    pairs.push_back({two.substr(1) + "a", two});
    pairs.push_back({three, three.substr(2) + three.substr(0, 2)});
    pairs.push_back({std::string(n, 'a'), two});
    for (int trial = 0; trial < 3; ++trial) pairs.push_back(RandomPair(n, random));
  }
  for (const alignment::lane_search::LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels()) {
    if (!alignment::lane_search::ProcessorRuns(kernel)) continue;
    for (const alignment::lane_search::LaneSweep& sweep : kernel.sweeps()) {
      const Search search = [&](core::RunState& state) {
        alignment::lane_search::SearchWithSweep(state, sweep.sweep, &TightBound, nullptr);
      };
      for (const auto& [first, second] : pairs) {
        ExpectAgreement({std::string(kernel.name) + "_" + sweep.name, search}, first, second);
      }
    }
  }
}

// A schedule that passes on what another hands out, and keeps the first
// state of each block, in order.
class RecordedSchedule final : public alignment::lane_search::SweepSchedule {
 public:
  RecordedSchedule(alignment::lane_search::SweepSchedule& schedule, std::vector<std::size_t>& blocks)
      : schedule_(schedule), blocks_(blocks) {}
  void Start(std::size_t lanes) override { schedule_.Start(lanes); }
  std::size_t NextBlock() override {
    const std::size_t q0 = schedule_.NextBlock();
    if (q0 != 0) blocks_.push_back(q0);
    return q0;
  }
  void BlockSwept(std::size_t q0, std::size_t count, const alignment::lane_search::SweepEnds& ends) override {
    schedule_.BlockSwept(q0, count, ends);
  }

 private:
  alignment::lane_search::SweepSchedule& schedule_;
  std::vector<std::size_t>& blocks_;
};

// The chosen kernel's sweep, recording the blocks it is handed: a sweep is
// a plain function, so what it records goes to a place of the test's.
std::vector<std::size_t> recorded_blocks;
void RecordingSweep(const std::string& first, const std::string& padded,
                    alignment::lane_search::SweepSchedule& schedule) {
  RecordedSchedule recorded(schedule, recorded_blocks);
  alignment::lane_search::ChosenLaneKernel()->sweep(first, padded, recorded);
}

// The probe, by diagonals in short pairs and by words in long ones, finds
// the state that a changed copy follows, and that state's block is swept
// first, wherever it stands.
TEST(PrunedSchedule, SweepsTheBlockOfTheStateThatTheProbeFindsFirst) {
  const alignment::lane_search::LaneKernel* const kernel = alignment::lane_search::ChosenLaneKernel();
  if (kernel == nullptr) GTEST_SKIP() << "no lane kernel runs here";
  std::mt19937 random(35);
  std::uniform_int_distribution<int> letter(0, 3);
  std::bernoulli_distribution changed(0.1);
  for (const std::size_t n : {3000, 6000, 50000}) {
    std::string second;
    for (std::size_t i = 0; i < n; ++i) second.push_back("ACGT"[letter(random)]);
    for (const std::size_t pass : {n / 3, n - 2, std::size_t{2}}) {
      std::string first = PassStartState(second, pass);
      for (char& c : first) c = changed(random) ? "ACGT"[letter(random)] : c;
      recorded_blocks.clear();
      SearchedState(
          [&](core::RunState& state) {
            alignment::lane_search::SearchWithSweep(state, &RecordingSweep, kernel->bound, nullptr);
          },
          first, second);
      ASSERT_FALSE(recorded_blocks.empty());
      const std::size_t q0 = recorded_blocks.front();
      EXPECT_TRUE(q0 <= pass && pass < q0 + kernel->narrow_lanes())
          << "n = " << n << ", pass " << pass << ": the first block swept starts at state " << q0;
    }
  }
}

// Related pairs whose first stretch, where the probe reads, follows another
// state than the rest, which holds the best, with the search by pass's
// records for them, made once for every variant.
const std::vector<std::pair<std::pair<std::string, std::string>, core::RunState>>& ProbedElsewherePairs() {
  static const auto pairs = [] {
    std::vector<std::pair<std::pair<std::string, std::string>, core::RunState>> made;
    std::mt19937 random(36);
    std::uniform_int_distribution<int> letter(0, 3);
    std::bernoulli_distribution changed(0.1);
    constexpr std::size_t n = 12000;
    std::string second;
    for (std::size_t i = 0; i < n; ++i) second.push_back("ACGT"[letter(random)]);
    const std::pair<std::size_t, std::size_t> passes[] = {{1000, 9000}, {2047, 5}, {11000, 3}};
    for (const auto& [best_pass, probed_pass] : passes) {
      std::string first = PassStartState(second, best_pass);
      const std::string probed = PassStartState(second, probed_pass);
      std::copy(probed.begin(), probed.begin() + 4200, first.begin());
      for (char& c : first) c = changed(random) ? "ACGT"[letter(random)] : c;
      made.push_back({{first, second}, SearchedState(kByPassSearch.search, first, second)});
    }
    return made;
  }();
  return pairs;
}

// Bounded in full at once, as a related pair is, the sample's states too,
// the best is found wherever it stands.
TEST_P(LaneVariants, FindsTheBestAwayFromTheStateThatTheProbeFinds) {
  for (const auto& [pair, by_pass] : ProbedElsewherePairs()) {
    EXPECT_THAT(DifferingFields(SearchedState(GetParam().search, pair.first, pair.second), by_pass),
                testing::IsEmpty())
        << "best score " << by_pass.BestScore;
  }
}

// The stretches that no hash labels, marked in words of 64 bits and
// recoded in batches of 48 (the stretches of Agreement's test): at the end
// of the first batch and of the first word, and in the second word within a
// batch that starts in the first.
TEST_P(LongPairs, StretchesWithoutAHashAcrossBatchesAndWords) {
  const std::string letters = BytesOfCodesUpTo70();
  std::mt19937 random(73);
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::string first;
  while (first.size() < 1100) first.push_back(letters[letter(random)]);
  // Stretch s holds positions 2 + 12s .. 14 + 12s.
  for (const std::size_t stretch : {0, 47, 63, 70}) {
    for (std::size_t k = 0; k < std::size(kUnhashable); ++k) {
      first[1 + 12 * stretch + k] = letters[kUnhashable[k] - 1];
    }
  }
  std::string second = core::GapSymbol + letters + first.substr(0, 1000);
  std::shuffle(second.begin() + 1, second.end(), random);
  EXPECT_THAT(DifferingFields(SearchedState(GetParam().search, first, second),
                              SearchedState(kByPassSearch.search, first, second)),
              testing::IsEmpty());
}

// 16-bit frames span 5248 positions of 8-bit chunks, 2688 by comparison
// without AVX-512: pairs whose positions 3 .. n - 1 fill one frame but a
// position, exactly, and one more, with differences that grow at every
// position.
TEST_P(LongPairs, LengthsAroundTheEdgeOfA16BitFrame) {
  for (const std::size_t n : {2690, 2691, 2692, 5250, 5251, 5252}) {
    std::string first;
    for (std::size_t i = 0; i < n; ++i) first.push_back(i % 2 == 0 ? 'A' : core::GapSymbol);
    std::string second = first;
    second[n / 2] = 'G';
    static std::map<std::size_t, core::RunState> by_pass;
    if (!by_pass.count(n)) by_pass.emplace(n, SearchedState(kByPassSearch.search, first, second));
    EXPECT_THAT(DifferingFields(SearchedState(GetParam().search, first, second), by_pass.at(n)),
                testing::IsEmpty())
        << "n = " << n;
  }
}

// The kernel the program runs on this processor, named in the test's name.
std::string ChosenKernelName() {
  const alignment::lane_search::LaneKernel* const chosen = alignment::lane_search::ChosenLaneKernel();
  return chosen == nullptr ? "ByPass" : chosen->name;
}

class ChosenKernel : public testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(ThisProcessor, ChosenKernel, testing::Values(ChosenKernelName()),
                         [](const auto& info) { return TestName(info.param); });

#ifdef ALINHAMENTO_FORCE_KERNEL
// A build configured to force a kernel runs that one, whatever its lanes;
// the processor must run it.
TEST_P(ChosenKernel, IsTheForcedOne) {
  const alignment::lane_search::LaneKernel* const chosen = alignment::lane_search::ChosenLaneKernel();
  ASSERT_NE(chosen, nullptr) << ALINHAMENTO_FORCE_KERNEL
      " is not compiled, or this processor does not run it";
  EXPECT_STREQ(chosen->name, ALINHAMENTO_FORCE_KERNEL);
  EXPECT_EQ(chosen, alignment::lane_search::ForcedLaneKernel(ALINHAMENTO_FORCE_KERNEL));
}
#else
TEST_P(ChosenKernel, IsTheWidestThisProcessorRuns) {
  EXPECT_EQ(alignment::lane_search::ChosenLaneKernel(),
            alignment::lane_search::ChooseLaneKernel(alignment::lane_search::ProcessorFeatures()));
}

TEST_P(ChosenKernel, HasVectorLanesThisProcessorRuns) {
  const alignment::lane_search::LaneKernel* const chosen = alignment::lane_search::ChosenLaneKernel();
  if (chosen == nullptr) {
    for (const alignment::lane_search::LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels()) {
      EXPECT_FALSE(alignment::lane_search::ProcessorRuns(kernel) &&
                   kernel.lanes == alignment::lane_search::Lanes::kVector)
          << kernel.name;
    }
    return;
  }
  EXPECT_TRUE(alignment::lane_search::ProcessorRuns(*chosen));
  EXPECT_EQ(chosen->lanes, alignment::lane_search::Lanes::kVector);
  EXPECT_GT(chosen->narrow_lanes(), 1u);
}
#endif

// Each kernel this processor runs says truly whether it has one lane.
TEST(LaneKernels, StateTheirLanesTruly) {
  for (const alignment::lane_search::LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels()) {
    if (!alignment::lane_search::ProcessorRuns(kernel)) continue;
    EXPECT_EQ(kernel.lanes == alignment::lane_search::Lanes::kOne, kernel.narrow_lanes() == 1) << kernel.name;
  }
}

// A kernel is forced by its name alone, and only where this processor runs
// it.
TEST(LaneKernels, AForcedKernelIsFoundByNameIfThisProcessorRunsIt) {
  for (const alignment::lane_search::LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels()) {
    EXPECT_EQ(alignment::lane_search::ForcedLaneKernel(kernel.name),
              alignment::lane_search::ProcessorRuns(kernel) ? &kernel : nullptr)
        << kernel.name;
  }
  EXPECT_EQ(alignment::lane_search::ForcedLaneKernel("AVX3"), nullptr);
  EXPECT_EQ(alignment::lane_search::ForcedLaneKernel(""), nullptr);
}

// Whatever a processor runs, it gets a kernel whose instructions it has,
// with vector lanes, or none.
TEST(LaneKernels, AProcessorGetsAVectorKernelItRunsOrNone) {
  std::vector<alignment::lane_search::Features> processors = {0, ~alignment::lane_search::Features{0}};
  for (const alignment::lane_search::LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels())
    processors.push_back(kernel.needs);
  for (const alignment::lane_search::Features features : processors) {
    const alignment::lane_search::LaneKernel* const chosen =
        alignment::lane_search::ChooseLaneKernel(features);
    if (chosen == nullptr) continue;
    EXPECT_EQ(chosen->needs & ~features, 0u) << chosen->name;
    EXPECT_EQ(chosen->lanes, alignment::lane_search::Lanes::kVector) << chosen->name;
  }
}

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
// x86 processors, from one without SSSE3, which the search by pass serves
// whatever the compiler built as the target needing nothing, to one with
// AVX-512 and VBMI. Where the expected kernel is not compiled (AVX on 32-bit
// builds), the case is left out.
TEST(LaneKernels, EachX86ProcessorGetsTheWidestItRuns) {
  using namespace alignment::lane_search;
  const struct {
    const char* processor;
    Features features;
    const char* kernel;  // null: the search by pass
  } cases[] = {
      {"SSE3 only", 0, nullptr},
      {"SSSE3", kSsse3, "SSSE3"},
      {"SSE4.1 without SSE4.2", kSsse3 | kSse41, "SSSE3"},
      {"SSE4.2", kSsse3 | kSse41 | kSse42, "SSE4"},
      {"AVX without AVX2", kSsse3 | kSse41 | kSse42 | kAvx, "SSE4"},
      {"AVX2", kSsse3 | kSse41 | kSse42 | kAvx | kAvx2, "AVX2"},
      {"AVX-512 without BW", kSsse3 | kSse41 | kSse42 | kAvx | kAvx2 | kAvx512F | kAvx512Vl | kAvx512Dq,
       "AVX2"},
      {"AVX-512 without VBMI", ~Features{kAvx512Vbmi}, "AVX-512"},
      {"AVX-512 with VBMI but without BW", ~Features{kAvx512Bw}, "AVX2"},
      {"AVX-512 with VBMI", ~Features{0}, "AVX-512-VBMI"},
  };
  const auto compiled = [](const char* name) {
    const auto kernels = CompiledLaneKernels();
    return std::any_of(kernels.begin(), kernels.end(),
                       [&](const LaneKernel& kernel) { return std::string(kernel.name) == name; });
  };
  for (const auto& c : cases) {
    if (c.kernel != nullptr && !compiled(c.kernel)) continue;
    const LaneKernel* const chosen = ChooseLaneKernel(c.features);
    EXPECT_EQ(chosen == nullptr ? "none" : chosen->name, std::string(c.kernel == nullptr ? "none" : c.kernel))
        << c.processor;
  }
}
#endif

class RecordedProgress final : public alignment::SearchProgress {
 public:
  void WorkDone(std::size_t done, std::size_t total) override { calls.emplace_back(done, total); }
  std::vector<std::pair<std::size_t, std::size_t>> calls;
};

// The reports of one search, in order: done grows at every call and stays
// below the total, which grows from one call to the next at most
// `total_growths` times (any number where that is kAnyGrowths).
constexpr std::size_t kAnyGrowths = std::numeric_limits<std::size_t>::max();

void ExpectWorkInOrder(const RecordedProgress& progress, std::size_t n, std::size_t total_growths) {
  std::size_t growths = 0;
  for (std::size_t call = 0; call < progress.calls.size(); ++call) {
    const auto [done, total] = progress.calls[call];
    EXPECT_LT(done, total) << "n = " << n;
    if (call > 0) {
      EXPECT_GT(done, progress.calls[call - 1].first) << "n = " << n;
      growths += total > progress.calls[call - 1].second ? 1 : 0;
    }
  }
  if (total_growths != kAnyGrowths) {
    EXPECT_LE(growths, total_growths) << "n = " << n;
  }
}

// The record a search with progress leaves for a pair, the progress it
// reported into `progress`.
core::RunState SearchedWithProgress(void (*search)(core::RunState&, alignment::SearchProgress*),
                                    const std::string& first, const std::string& second,
                                    RecordedProgress& progress) {
  core::RunState state;
  state.FirstSequence = first;
  state.SecondSequence = second;
  search(state, &progress);
  return state;
}

// The work done only grows, and the work expected follows what the search
// finds: where every block is swept (unrelated pairs) it grows once, when
// the sample shows that, and never again; it falls far where most are left
// out (a pair and its copy).
TEST(Progress, CountsTheWorkInOrderAndLeavesTheResultAlone) {
  std::mt19937 random(5);
  const auto program_search = [](core::RunState& state, alignment::SearchProgress* progress) {
    alignment::SearchArrangements(state, *progress);
  };
  for (const std::size_t n : {3, 40, 1000, 10000}) {
    std::size_t last_total[2] = {};
    for (const bool related : {false, true}) {
      auto [first, second] = RandomPair(n, random);
      if (related) second = first;
      RecordedProgress progress;
      const core::RunState observed = SearchedWithProgress(program_search, first, second, progress);
      EXPECT_THAT(DifferingFields(observed, SearchedState(kProgramSearch.search, first, second)),
                  testing::IsEmpty());
      ASSERT_FALSE(progress.calls.empty()) << "n = " << n;
      ExpectWorkInOrder(progress, n, related ? kAnyGrowths : 1);
      last_total[related] = progress.calls.back().second;
    }
    if (n >= 10000) {
      EXPECT_LT(2 * last_total[true], last_total[false]) << "n = " << n;
    }
  }
}

// The search by pass plans every pass with its scans, and its total falls
// as it leaves scans out: far in a related pair, not at all where no
// character is shared and every candidate scores alike. Its last report
// comes within 1 % of the end, and once a fifth of the work is done the
// total is within three times the work done in the end.
TEST(Progress, TheSearchByPassCountsTheScansItLeavesOut) {
  std::mt19937 random(6);
  for (const std::size_t n : {3, 40, 1000, 3000}) {
    const std::string first = RandomLetters(n, 4, random);
    std::string changed = first;
    for (std::size_t i = 0; i < n; i += 10) changed[i] = 'a';
    const std::string disjoint(n, 'z');
    std::size_t last_total[2] = {};
    for (const bool related : {false, true}) {
      const std::string& second = related ? changed : disjoint;
      RecordedProgress progress;
      const core::RunState observed =
          SearchedWithProgress(alignment::SearchArrangementsByPass, first, second, progress);
      EXPECT_THAT(DifferingFields(observed, SearchedState(kByPassSearch.search, first, second)),
                  testing::IsEmpty());
      ASSERT_FALSE(progress.calls.empty()) << "n = " << n;
      ExpectWorkInOrder(progress, n, 0);
      const auto [done, total] = progress.calls.back();
      if (!related) {
        EXPECT_EQ(total, progress.calls.front().second) << "n = " << n;
      }
      if (n >= 1000) {
        EXPECT_LT(100 * (total - done), total) << "n = " << n << (related ? ", related" : ", disjoint");
        for (const auto& [done_then, total_then] : progress.calls) {
          if (5 * done_then >= done) {
            EXPECT_LT(total_then, 3 * done) << "n = " << n << (related ? ", related" : ", disjoint");
          }
        }
      }
      last_total[related] = total;
    }
    if (n >= 1000) {
      EXPECT_LT(3 * last_total[true], last_total[false]) << "n = " << n;
    }
  }
}

}  // namespace
