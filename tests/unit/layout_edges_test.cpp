// The lane searches held against the search by pass where the ways they lay
// a pair out run out of room: alphabets at the edges of the bound's and the
// weights' layouts, lengths that end their stretches and chunks at every
// position, and stretches of local codes without a hash in later batches of
// the recoding. The pairs are related (the second sequence a changed
// arrangement of the first), so that the bound leaves out most states and
// the positions at each edge weigh in the best candidate's score.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "alignment/by_pass/search_by_pass.h"
#include "alignment/lanes/character_codes.h"
#include "alignment/model/pass_states.h"
#include "alignment/search.h"
#include "search_records.h"
#include "test_scale.h"

namespace {

const NamedSearch kProgramSearch = {"Lanes",
                                    [](core::RunState& state) { alignment::SearchArrangements(state); }};

// The program's search and every sweep of every lane kernel this processor
// runs; only those of the kernels that `keep` keeps, when given.
std::vector<NamedSearch> LaneSearches(bool (*keep)(const alignment::lane_search::LaneKernel&) = nullptr) {
  std::vector<NamedSearch> searches = {kProgramSearch};
  for (NamedSearch& variant : LaneVariantsThisProcessorRuns(keep)) searches.push_back(std::move(variant));
  return searches;
}

// The kernels with vector lanes: the others take seconds on the longest
// pairs, and the program never runs them.
bool HasVectorLanes(const alignment::lane_search::LaneKernel& kernel) {
  return kernel.lanes == alignment::lane_search::Lanes::kVector;
}

std::string TestName(const NamedSearch& search) {
  std::string clean;
  for (const char c : search.name) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') clean.push_back(c);
  }
  return clean;
}

// The record of the search by pass for a pair, made once for all searches.
const core::RunState& ByPassState(const std::string& first, const std::string& second) {
  static std::map<std::pair<std::string, std::string>, core::RunState> known;
  auto found = known.find({first, second});
  if (found == known.end()) {
    const Search by_pass = [](core::RunState& state) { alignment::SearchArrangementsByPass(state); };
    found = known.emplace(std::pair{first, second}, SearchedState(by_pass, first, second)).first;
  }
  return found->second;
}

void ExpectAgreement(const NamedSearch& search, const std::string& first, const std::string& second) {
  const core::RunState lanes = SearchedState(search.search, first, second);
  const core::RunState& by_pass = ByPassState(first, second);
  EXPECT_THAT(DifferingFields(lanes, by_pass), testing::IsEmpty())
      << search.name << ", n = " << first.size() << ": best " << lanes.BestScore << " against "
      << by_pass.BestScore;
}

// `count` distinct bytes other than the gap, from both sides of 0x80, from
// the `skip`-th such byte on.
std::string DistinctBytes(std::size_t count, std::size_t skip = 0) {
  std::string bytes;
  for (int step = 0; bytes.size() < skip + count; ++step) {
    const char c = static_cast<char>((step * 37 + 11) % 256);
    if (c != core::GapSymbol && bytes.find(c) == std::string::npos) bytes.push_back(c);
  }
  return bytes.substr(skip);
}

std::string RandomLine(std::size_t n, const std::string& letters, std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::string line(n, ' ');
  for (char& c : line) c = letters[letter(random)];
  return line;
}

class LayoutEdges : public testing::TestWithParam<NamedSearch> {};

INSTANTIATE_TEST_SUITE_P(LaneSearches, LayoutEdges, testing::ValuesIn(LaneSearches()),
                         [](const auto& info) { return TestName(info.param); });

// The sweep in 8-bit lanes takes positions 3 .. n in chunks of 41, 21 or 36
// positions (36 by local codes, whose stretches span 12 from position 3 on),
// and position n as a chunk of its own: lengths through every remainder of
// those, short ones and long ones, so that the last stretch and the last
// chunk end at each of their positions, over alphabets of 16 letters and
// more (17 codes with the gap's: local codes, or tables and comparison
// beyond). The best candidate's first or second exchanges run to the last
// positions, which it then takes from other places of the second sequence
// than its pass's state does.
TEST_P(LayoutEdges, LengthsThroughEveryRemainderOfStretchesAndChunks) {
  std::mt19937 random(2027);
  std::size_t pair = 0;
  for (const std::size_t letter_count : {16, 32, 64, 128}) {
    const std::string letters = DistinctBytes(letter_count);
    for (const std::size_t shortest : {27, 660}) {
      for (std::size_t n = shortest; n <= shortest + 41; ++n) {
        std::uniform_int_distribution<std::size_t> pass(1, n - 1);
        std::uniform_int_distribution<std::size_t> exchanges(1, n);
        for (const std::size_t last : {n - 1, n}) {
          for (const bool last_first : {true, false}) {
            if (!test_scale::Sampled(pair++)) continue;
            const std::string first = RandomLine(n, letters, random);
            const std::size_t other = exchanges(random);
            const std::string second = SecondArrangedInto(
                first, {pass(random), last_first ? last : other, last_first ? other : last});
            SCOPED_TRACE(testing::Message() << letter_count << " letters, n = " << n);
            ExpectAgreement(GetParam(), first, second);
            if (testing::Test::HasFailure()) return;
          }
        }
      }
    }
  }
}

// A pair's alphabet at an edge of a layout: `codes` codes in all, the gap's
// included, of which one serves the bytes only the first sequence holds and
// one those only the second holds, where there are such bytes.
struct AlphabetEdge {
  std::size_t codes;
  bool first_only;   // bytes only the first sequence holds
  bool second_only;  // bytes only the second holds
  const char* gaps;  // "none", "first", "second" or "padded" (a short second sequence)
};

void PrintTo(const AlphabetEdge& edge, std::ostream* out) {
  *out << edge.codes << " codes" << (edge.first_only ? ", first-only bytes" : "")
       << (edge.second_only ? ", second-only bytes" : "") << ", gaps: " << edge.gaps;
}

// The bound looks two positions up at once where neither sequence holds a
// gap and there are at most four codes besides the gap's; the weights' tables
// hold 16 codes each, local codes 64 by tables, one register of VBMI 64 and
// two 128. On both sides of each: k and k + 1 codes, with bytes of one
// sequence only taking one of them, and with the gap.
const AlphabetEdge kEdges[] = {
    {5, false, false, "none"},   {5, true, false, "none"},     {5, false, true, "none"},
    {5, true, true, "none"},     {6, false, false, "none"},    {6, true, false, "none"},
    {6, false, true, "none"},    {6, true, true, "none"},      {5, false, false, "first"},
    {5, false, false, "second"}, {5, false, false, "padded"},  {4, false, false, "first"},
    {16, false, false, "none"},  {17, false, false, "none"},   {17, true, true, "first"},
    {18, true, false, "second"}, {32, false, false, "first"},  {33, false, true, "second"},
    {34, true, true, "padded"},  {64, false, false, "none"},   {65, true, false, "first"},
    {66, true, true, "second"},  {128, false, true, "none"},   {129, false, false, "first"},
    {130, true, true, "padded"}, {256, false, false, "first"},
};

// A related pair of length n >= 2 * shared + 16 over the alphabet of `edge`:
// the first sequence holds each shared byte twice at positions of their own
// and random ones elsewhere; the second is an arrangement of it, changed at a
// few of the other positions, where the bytes of one sequence only and the
// gaps stand too.
std::pair<std::string, std::string> EdgePair(const AlphabetEdge& edge, std::size_t n, std::mt19937& random) {
  const std::string gaps = edge.gaps;
  const std::size_t shared = edge.codes - 1 - edge.first_only - edge.second_only;
  const std::string letters = DistinctBytes(shared);
  const std::string first_only = edge.first_only ? DistinctBytes(3, shared) : "";
  const std::string second_only = edge.second_only ? DistinctBytes(3, shared + first_only.size()) : "";
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  std::string first = RandomLine(n, letters, random);
  for (std::size_t t = 0; t < 2 * shared; ++t) first[order[t]] = letters[t % shared];
  const alignment::CandidatePosition best = RandomCandidate(n, random);
  const std::vector<std::size_t> sources = CandidateSources(n, best);
  // The other positions of the first sequence, but those whose characters
  // the padding of a short second sequence takes.
  std::vector<std::size_t> free;
  for (std::size_t t = 2 * shared; t < n; ++t) {
    if (sources[order[t]] < n - 3) free.push_back(order[t]);
  }
  auto next_free = free.begin();
  for (const char c : first_only) first[*next_free++] = c;
  if (gaps == "first") {
    for (int gap = 0; gap < 2; ++gap) first[*next_free++] = core::GapSymbol;
  }
  std::string second(n, ' ');
  for (std::size_t i = 0; i < n; ++i) {
    const bool own = first[i] == core::GapSymbol || first_only.find(first[i]) != std::string::npos;
    second[sources[i]] = own ? letters[i % shared] : first[i];
  }
  for (std::size_t change = 0; change < 4; ++change) second[sources[*next_free++]] = letters[change % shared];
  for (const char c : second_only) second[sources[*next_free++]] = c;
  if (gaps == "second") second[sources[*next_free++]] = core::GapSymbol;
  if (gaps == "padded") second.resize(n - 3);
  // The bound must find the best: another state's diagonal matches the
  // first sequence over the positions that the search probes first and at
  // two in five of the others left, where the best candidate then differs.
  const std::string padded = second + std::string(n - second.size(), core::GapSymbol);
  const std::size_t decoy = (best.pass + n / 2 - 1) % (n - 1) + 1;
  const auto others = static_cast<std::size_t>(free.end() - next_free);
  for (std::size_t taken = 0; next_free != free.end(); ++next_free, ++taken) {
    const char c = alignment::StateCharacter(padded, decoy, *next_free + 1);
    const bool probed = *next_free < n / alignment::kLaneProbeShare;
    if ((probed || 5 * taken < 2 * others) && letters.find(c) != std::string::npos) first[*next_free] = c;
  }
  return {first, second};
}

TEST_P(LayoutEdges, AlphabetsOnBothSidesOfEveryLayoutsEdge) {
  std::mt19937 random(37);
  std::size_t pair = 0;
  for (const AlphabetEdge& edge : kEdges) {
    for (const std::size_t n : {300, 700}) {
      if (n < 2 * edge.codes + 16) continue;
      if (!test_scale::Sampled(pair++)) continue;
      const auto [first, second] = EdgePair(edge, n, random);
      core::RunState padded;
      padded.FirstSequence = first;
      padded.SecondSequence = second;
      alignment::EqualizeLengths(padded);
      SCOPED_TRACE(testing::PrintToString(edge) + ", n = " + std::to_string(n));
      ASSERT_EQ(alignment::lane_search::CharacterCodes(first, padded.SecondSequence).characters.size(),
                edge.codes);
      ExpectAgreement(GetParam(), first, second);
    }
  }
}

class LongRelatedPairs : public testing::TestWithParam<NamedSearch> {};

INSTANTIATE_TEST_SUITE_P(VectorLaneSearches, LongRelatedPairs,
                         testing::ValuesIn(LaneSearches(HasVectorLanes)),
                         [](const auto& info) { return TestName(info.param); });

// Beyond 64 codes the sweep by local codes labels each stretch of A by a
// hash, and recodes one without a hash by comparison, in batches of 48
// stretches whose hash bits it reads from a word of 64. Stretches without a
// hash at the ends of the first batches and of the first word and past
// them, in a pair whose best candidate matches the first sequence nearly
// everywhere: their weights are part of the best score.
TEST_P(LongRelatedPairs, StretchesWithoutAHashInLaterBatchesDecideTheBest) {
  const std::string letters = BytesOfCodesUpTo70();
  std::mt19937 random(1300);
  for (const std::size_t changes_per_1000 : {0, 30}) {
    std::string first = RandomLine(1300, letters, random);
    // Stretch s holds positions 2 + 12s .. 14 + 12s.
    for (const std::size_t stretch : {47, 48, 63, 64, 70, 95, 96, 100}) {
      for (std::size_t k = 0; k < std::size(kUnhashable); ++k) {
        first[1 + 12 * stretch + k] = letters[kUnhashable[k] - 1];
      }
    }
    // a1's character is the gap, as the codes without a hash need: the
    // second sequence's first character, wherever the candidate takes it.
    std::string second = RelatedTo(first, letters, changes_per_1000, random).second;
    second[0] = core::GapSymbol;
    ASSERT_EQ(alignment::lane_search::CharacterCodes(first, second).characters.size(), letters.size() + 1);
    SCOPED_TRACE(testing::Message() << changes_per_1000 << " changes in 1000");
    ExpectAgreement(GetParam(), first, second);
  }
}

}  // namespace
