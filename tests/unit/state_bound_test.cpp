// The states' bound: never below the best candidate made from its state,
// reached for blocks of one and two positions, and computed alike by every
// lane kernel and from the search by pass's block sums of the diagonals.
#include "alignment/model/state_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "alignment/by_pass/diagonal_blocks.h"
#include "alignment/equalize_lengths.h"
#include "alignment/lanes/search_lanes.h"
#include "alignment/model/pair_score.h"
#include "alignment/model/pass_states.h"
#include "alignment/search.h"
#include "search_records.h"
#include "test_scale.h"

namespace {

using alignment::lane_search::kBoundBlockLength;
using alignment::lane_search::LaneKernel;

constexpr std::size_t kBlockLengths[] = {1, 2, 3, 4, kBoundBlockLength};

void ExpectBoundsHold(const std::string& first, const std::string& padded) {
  const std::vector<std::int64_t> bests = LiteralStateBests(first, padded);
  for (std::size_t q = 1; q < first.size(); ++q) {
    EXPECT_EQ(alignment::BoundState(first, padded, q, 1).score,
              alignment::RaisedStateScore(first, padded, q));
    for (const std::size_t length : kBlockLengths) {
      ASSERT_GE(alignment::BoundState(first, padded, q, length).bound, bests[q - 1])
          << "'" << first << "' against '" << padded << "', state " << q << ", blocks of " << length;
    }
  }
}

std::string RandomLine(std::size_t n, const std::string& alphabet, std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string line(n, ' ');
  for (char& c : line) c = alphabet[pick(random)];
  return line;
}

// Every pair, or a sample of them in slow builds.
TEST(StateBound, HoldsForEveryPairOverTwoLettersAndTheGapUpToLengthFive) {
  const std::string alphabet = "ab-";
  for (std::size_t n = 3; n <= 5; ++n) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < n; ++i) lines *= alphabet.size();
    const auto line = [&](std::size_t index) {
      std::string text;
      for (std::size_t i = 0; i < n; ++i, index /= alphabet.size())
        text.push_back(alphabet[index % alphabet.size()]);
      return text;
    };
    for (std::size_t a = 0; a < lines; ++a) {
      for (std::size_t b = 0; b < lines; ++b) {
        if (test_scale::Sampled(a * lines + b)) ExpectBoundsHold(line(a), line(b));
      }
    }
  }
}

TEST(StateBound, HoldsForRandomPairsOverManyAlphabets) {
  std::mt19937 random(19);
  for (const char* alphabet : {"a-", "ab-", "abc-", "ACGT-", "ACGT", "ab"}) {
    for (int trial = 0; trial < 60; ++trial) {
      const std::size_t n = 6 + trial % 4;
      ExpectBoundsHold(RandomLine(n, alphabet, random), RandomLine(n, alphabet, random));
    }
  }
}

// Pairs found by search whose state's best candidate scores exactly its
// bound: there the constant 6 is needed whole.
TEST(StateBound, IsReachedForBlocksOfOneAndTwoPositions) {
  const struct {
    const char* first;
    const char* padded;
    std::size_t state;
    std::size_t block_length;
  } reached[] = {
      {"-aa--a--", "-aaa----", 3, 1},
      {"a-ba--aaa", "abba---ba", 2, 2},
  };
  for (const auto& pair : reached) {
    const std::int64_t best = LiteralStateBests(pair.first, pair.padded)[pair.state - 1];
    const alignment::RaisedStateBound bound =
        alignment::BoundState(pair.first, pair.padded, pair.state, pair.block_length);
    EXPECT_EQ(bound.bound, best) << pair.first << " against " << pair.padded;
    EXPECT_LT(bound.bound, 3 * static_cast<std::int64_t>(std::string(pair.first).size()))
        << "the bound is the staircase's, not the highest score possible";
  }
}

// The search by pass's bound from the block sums of the diagonals, kept
// for the states that read them. Asked for no less than the lowest score it
// is the reference; asked for at least a score near it, it is the
// reference or the looser bound of the coarse blocks, and is below the
// score just where the reference is. Every length from 3 to 40 and a few
// longer ones put the end of the positions at every place in a block and a
// coarse block; the states are asked in order, as the search asks them,
// then in an order that jumps and goes back, and counted from a start part
// of the way round the cycle.
TEST(StateBound, FromTheBlocksOfTheDiagonalsIsTheReference) {
  std::mt19937 random(25);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 3; n <= 40; ++n) lengths.push_back(n);
  for (const std::size_t n : {63, 64, 65, 66, 97, 98, 99, 200}) lengths.push_back(n);
  std::size_t index = 0;
  for (const char* alphabet : {"ab", "ab-", "ACGT", "ACGT-", "a-"}) {
    for (const std::size_t n : lengths) {
      for (int trial = 0; trial < 3; ++trial) {
        if (!test_scale::Sampled(index++)) continue;
        const std::string first = RandomLine(n, alphabet, random);
        std::string padded = RandomLine(n, alphabet, random);
        if (trial == 2) padded = alignment::PassStart(first, 1 + n / 2);
        const std::size_t states = n - 1;
        const std::size_t start = 1 + trial * states / 3;
        alignment::DiagonalBlocks blocks(first, alignment::PassStart(padded, start));
        std::vector<std::size_t> asked;
        for (std::size_t q = 1; q <= states + 2; ++q) asked.push_back(q);
        for (std::size_t step = 0; step < 2 * states; ++step) asked.push_back(1 + random() % (2 * states));
        for (const std::size_t q : asked) {
          const std::size_t state = (start - 1 + q - 1) % states + 1;
          const std::int64_t reference =
              alignment::BoundState(first, padded, state, alignment::kPassBoundBlockLength).bound;
          const std::int64_t coarse =
              alignment::BoundState(first, padded, state, alignment::kPassCoarseBlockLength).bound;
          const std::string where = "'" + first + "' against '" + padded + "', state " + std::to_string(q) +
                                    " from state " + std::to_string(start);
          ASSERT_EQ(blocks.Bound(q, std::numeric_limits<std::int64_t>::min()), reference) << where;
          const std::int64_t at_least = reference - 8 + static_cast<std::int64_t>(random() % 16);
          const std::int64_t bound = blocks.Bound(q, at_least);
          ASSERT_TRUE(bound == reference || bound == coarse) << where << ": " << bound;
          ASSERT_EQ(bound >= at_least, reference >= at_least) << where << ", at least " << at_least;
        }
      }
    }
  }
}

// Every lane kernel this processor runs, bounding every state.
class LaneBound : public testing::TestWithParam<const LaneKernel*> {
 protected:
  struct Bounds {
    std::vector<std::int32_t> bound;
    std::vector<std::int32_t> score;
    std::size_t taken;
  };
  Bounds Bound(const std::string& first, const std::string& padded, std::size_t positions,
               std::int64_t stop_below = std::numeric_limits<std::int64_t>::min()) const {
    const std::size_t states = first.size() - 1;
    Bounds bounds{std::vector<std::int32_t>(states), std::vector<std::int32_t>(states), 0};
    bounds.taken = GetParam()->bound(first, padded, 1, states, positions, stop_below,
                                     {bounds.bound.data(), bounds.score.data()}, nullptr);
    return bounds;
  }
  // Expects each state's bound and score over every position to be the
  // reference's, `pair_name` naming the pair in a failure.
  void ExpectTheReference(const std::string& first, const std::string& padded,
                          const std::string& pair_name) const {
    const std::size_t n = first.size();
    const Bounds bounds = Bound(first, padded, n);
    for (std::size_t q = 1; q < n; ++q) {
      const alignment::RaisedStateBound reference =
          alignment::BoundState(first, padded, q, kBoundBlockLength);
      ASSERT_EQ(bounds.bound[q - 1], reference.bound) << pair_name << ", state " << q;
      ASSERT_EQ(bounds.score[q - 1], reference.score) << pair_name << ", state " << q;
    }
  }
};

std::vector<const LaneKernel*> KernelsThisProcessorRuns() {
  std::vector<const LaneKernel*> kernels;
  for (const LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels()) {
    if (alignment::lane_search::ProcessorRuns(kernel)) kernels.push_back(&kernel);
  }
  return kernels;
}

INSTANTIATE_TEST_SUITE_P(ThisProcessor, LaneBound, testing::ValuesIn(KernelsThisProcessorRuns()),
                         [](const auto& info) {
                           std::string name = info.param->name;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// Lengths around the edges of blocks (positions 2..n in blocks of 85) and
// state counts around the edges of groups of eight registers, over
// alphabets for two positions a lookup (no gap, four codes at most, bytes of
// one sequence only among them), one, two and four tables and beyond them.
TEST_P(LaneBound, AgreesWithTheReference) {
  std::mt19937 random(20);
  std::string many;
  for (int c = 0; c < 100; ++c) many.push_back(static_cast<char>(c == '-' ? 200 : c + 1));
  const std::size_t group = 8 * GetParam()->narrow_lanes();
  const std::size_t lengths[] = {3, 4, 5, 85, 86, 87, 171, 172, 173, group, group + 1, group + 2};
  const struct {
    std::string first;
    std::string second;
  } alphabets[] = {
      {"ACGT", "ACGT"},
      {"ab", "ab"},
      {"ACG", "ACT"},
      {"ACGT-", "ACGT-"},
      {"abcdefghijklmnopqrstuvwxyz-", "abcdefghijklmnopqrstuvwxyz-"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-"},
      {many, many},
  };
  for (const auto& alphabet : alphabets) {
    for (const std::size_t n : lengths) {
      const std::string first = RandomLine(n, alphabet.first, random);
      std::string padded = RandomLine(n, alphabet.second, random);
      // A related pair, where the alphabets allow.
      if (n % 2 == 0 && alphabet.first == alphabet.second)
        padded = first.substr(n / 3) + first.substr(0, n / 3);
      const Bounds bounds = Bound(first, padded, n);
      EXPECT_EQ(bounds.taken, (n - 1) * n);
      for (std::size_t q = 1; q < n; ++q) {
        const alignment::RaisedStateBound reference =
            alignment::BoundState(first, padded, q, kBoundBlockLength);
        ASSERT_EQ(bounds.bound[q - 1], reference.bound) << alphabet.first << ", n = " << n << ", state " << q;
        ASSERT_EQ(bounds.score[q - 1], reference.score) << alphabet.first << ", n = " << n << ", state " << q;
      }
    }
  }
}

// Pairs over four letters but for a few characters of R, which the layout
// of two positions a lookup leaves out and the blocks that reach them sum
// otherwise: the gaps that pad the shorter line, runs of them from one
// position to past a block, and a rare letter at the edges of blocks and of
// groups, in pairs long enough for that layout to be taken.
TEST_P(LaneBound, AgreesWithTheReferenceWhereAFewCharactersLeaveTheLayout) {
  std::mt19937 random(23);
  const std::size_t group = 8 * GetParam()->narrow_lanes();
  const std::size_t shortest = 2 * group + 300;
  const struct {
    std::size_t first_shorter;
    std::size_t second_shorter;
    std::vector<std::size_t> rare_in_second;  // indices of the padded second line
  } cases[] = {
      {0, 1, {}},           {0, 2, {}},
      {0, 24, {}},          {0, 85, {}},
      {0, 86, {}},          {1, 0, {}},
      {24, 0, {}},          {0, 0, {1}},
      {0, 0, {84, 85, 86}}, {0, 0, {group, group + 1}},
      {0, 13, {2}},         {0, 0, {shortest - 1}},
  };
  std::size_t index = 0;
  for (const std::size_t n : {shortest, shortest + 1, shortest + kBoundBlockLength + 1}) {
    for (const auto& pair_case : cases) {
      if (!test_scale::Sampled(index++)) continue;
      core::RunState state;
      const std::string line = RandomLine(n, "ACGT", random);
      state.FirstSequence = line.substr(0, n - pair_case.first_shorter);
      state.SecondSequence =
          (line.substr(n / 3) + line.substr(0, n / 3)).substr(0, n - pair_case.second_shorter);
      alignment::EqualizeLengths(state);
      std::string& padded = state.SecondSequence;
      for (const std::size_t at : pair_case.rare_in_second) padded[at] = 'N';
      const std::string& first = state.FirstSequence;
      ASSERT_NO_FATAL_FAILURE(ExpectTheReference(
          first, padded, "case " + std::to_string(index - 1) + ", n = " + std::to_string(n)));
    }
  }
}

// Pairs over 20 letters and more, which the bound sums by codes local to
// stretches of A where the sweep takes them (stretches of 12 positions from
// position 3 on, position 2 summed with the first): related and padded, the
// padding's gaps and a rare letter at the edges of stretches, blocks and
// groups, the second line's first character a letter or a gap, and 199 byte
// values, whose stretches are recoded by hash.
TEST_P(LaneBound, AgreesWithTheReferenceOverLargeAlphabets) {
  std::mt19937 random(24);
  std::string bytes;
  for (int c = 1; c < 256 && bytes.size() < 199; ++c) {
    if (c != '-') bytes.push_back(static_cast<char>(c));
  }
  const std::size_t group = 8 * GetParam()->narrow_lanes();
  const std::vector<std::size_t> lengths = {14, 15, 16, 27, 86, 87, 171, group, group + 1, group + 2};
  const struct {
    std::string alphabet;
    std::size_t second_shorter;
    std::vector<std::size_t> rare_in_second;  // indices of the padded second line
  } cases[] = {
      {"ACDEFGHIKLMNPQRSTVWY", 0, {}},
      {"ACDEFGHIKLMNPQRSTVWY", 1, {}},
      {"ACDEFGHIKLMNPQRSTVWY", 13, {2, 14}},
      {"ACDEFGHIKLMNPQRSTVWY-", 0, {0}},
      {"ACDEFGHIKLMNPQRSTVWY", 0, {1, 12, 13}},
      {"ACDEFGHIKLMNPQRSTVWY", 2, {84, 85, 86}},
      {bytes, 0, {}},
      {bytes, 12, {}},
  };
  std::size_t index = 0;
  for (const auto& pair_case : cases) {
    for (const std::size_t n : lengths) {
      if (!test_scale::Sampled(index++)) continue;
      core::RunState state;
      const std::string line = RandomLine(n, pair_case.alphabet, random);
      state.FirstSequence = line;
      state.SecondSequence =
          (line.substr(n / 3) + line.substr(0, n / 3)).substr(0, n - pair_case.second_shorter);
      // A changed letter in ten.
      for (std::size_t at = 0; at < state.SecondSequence.size(); at += 10)
        state.SecondSequence[at] = pair_case.alphabet[random() % pair_case.alphabet.size()];
      alignment::EqualizeLengths(state);
      std::string& padded = state.SecondSequence;
      for (const std::size_t at : pair_case.rare_in_second) {
        if (at < n) padded[at] = '*';
      }
      const std::string& first = state.FirstSequence;
      ASSERT_NO_FATAL_FAILURE(ExpectTheReference(
          first, padded, "case " + std::to_string(index - 1) + ", n = " + std::to_string(n)));
    }
  }
}

// Pairs over 20 letters whose first line holds gaps, which the bound counts
// twice over large alphabets: runs of them from one to past a block, at the
// edges of blocks (positions 2, 86 and 87) and of 64-bit words (63 and 64),
// against a second line without gaps or with its own, the first turned and
// padded, so that in one state the runs meet their copies and a block's
// counts pass 255.
TEST_P(LaneBound, AgreesWithTheReferenceWhereTheFirstLineHoldsGaps) {
  std::mt19937 random(25);
  const std::size_t group = 8 * GetParam()->narrow_lanes();
  const std::size_t n = 2 * group + 2 * kBoundBlockLength + 7;
  const struct {
    std::size_t first_gap;  // index of the first line
    std::size_t gaps;
    std::size_t second_shorter;
    bool second_holds_gaps;
  } cases[] = {
      {1, 1, 0, true},    {62, 2, 0, true},        {63, 1, 5, true},    {84, 3, 0, true},
      {86, 85, 0, true},  {40, 171, 40, true},     {100, 86, 86, true}, {85, 2, 0, false},
      {62, 90, 0, false}, {group - 1, 3, 1, true},
  };
  std::size_t index = 0;
  for (const auto& pair_case : cases) {
    if (!test_scale::Sampled(index++)) continue;
    std::string line = RandomLine(n, "ACDEFGHIKLMNPQRSTVWY", random);
    line.replace(pair_case.first_gap, std::min(pair_case.gaps, n - pair_case.first_gap),
                 std::min(pair_case.gaps, n - pair_case.first_gap), '-');
    core::RunState state;
    state.FirstSequence = line;
    state.SecondSequence =
        (line.substr(n / 3) + line.substr(0, n / 3)).substr(0, n - pair_case.second_shorter);
    if (!pair_case.second_holds_gaps)
      std::replace(state.SecondSequence.begin(), state.SecondSequence.end(), '-', 'W');
    alignment::EqualizeLengths(state);
    ASSERT_NO_FATAL_FAILURE(
        ExpectTheReference(state.FirstSequence, state.SecondSequence, "case " + std::to_string(index - 1)));
  }
}

// Over the first positions only, the score is that of those positions.
TEST_P(LaneBound, ScoresTheFirstPositionsAlone) {
  std::mt19937 random(21);
  const std::size_t n = 700;
  for (const char* alphabet : {"ACGT", "ACGT-"}) {
    const std::string first = RandomLine(n, alphabet, random);
    const std::string padded = RandomLine(n, alphabet, random);
    for (const std::size_t positions : {2, 86, 87, 300}) {
      const Bounds bounds = Bound(first, padded, positions);
      for (std::size_t q = 1; q < n; ++q) {
        std::int64_t score = 0;
        for (std::size_t m = 1; m <= positions; ++m)
          score += alignment::RaisedPairScore(first[m - 1], alignment::StateCharacter(padded, q, m));
        ASSERT_EQ(bounds.score[q - 1], score) << alphabet << ", positions " << positions << ", state " << q;
      }
    }
  }
}

// A threshold lets a group stop once all its states are bounded below it:
// such a state's bound stays above its true bound and below the threshold,
// and its score is unknown; every other state is bounded in full.
TEST_P(LaneBound, StopsOnlyWhatFallsBelowTheThreshold) {
  std::mt19937 random(22);
  const std::size_t n = 3000;
  const std::string first = RandomLine(n, "ACGT", random);
  std::string padded = first;
  for (std::size_t i = 0; i < n; i += 10) padded[i] = 'A';
  // The best candidate, the padded line itself, scores near 3n; most states
  // are bounded far below.
  const std::int64_t threshold = alignment::RaisedStateScore(first, padded, 1);
  const Bounds bounds = Bound(first, padded, n, threshold);
  std::size_t stopped = 0;
  for (std::size_t q = 1; q < n; ++q) {
    const alignment::RaisedStateBound reference = alignment::BoundState(first, padded, q, kBoundBlockLength);
    if (bounds.score[q - 1] == alignment::lane_search::kUnknownScore) {
      ++stopped;
      ASSERT_LT(bounds.bound[q - 1], threshold) << "state " << q;
      ASSERT_GE(bounds.bound[q - 1], reference.bound) << "state " << q;
    } else {
      ASSERT_EQ(bounds.bound[q - 1], reference.bound) << "state " << q;
      ASSERT_EQ(bounds.score[q - 1], reference.score) << "state " << q;
    }
  }
  EXPECT_GT(stopped, n / 2);
  EXPECT_LT(bounds.taken, (n - 1) * n / 2) << "the stopped groups took fewer positions";
}

}  // namespace
