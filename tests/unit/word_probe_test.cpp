// The probe by words: the state whose diagonal a related pair follows,
// found wherever it stands and whatever the alphabet; none where the first
// sequence repeats its words or holds a single character.
#include "alignment/model/word_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>

#include "alignment/model/pass_states.h"

namespace {

std::string RandomLine(std::size_t n, const std::string& alphabet, std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string line(n, ' ');
  for (char& c : line) c = alphabet[pick(random)];
  return line;
}

// A second sequence whose state q pairs every position i >= 2 of `first`
// with its own character, but for a share of them, changed at random.
std::string FollowingState(const std::string& first, std::size_t q, double changed,
                           const std::string& alphabet, std::mt19937& random) {
  const std::size_t n = first.size();
  std::string padded = RandomLine(n, alphabet, random);
  std::bernoulli_distribution change(changed);
  for (std::size_t i = 2; i <= n; ++i) {
    if (!change(random)) padded[1 + (i + q - 3) % (n - 1)] = first[i - 1];
  }
  return padded;
}

std::string Bytes(std::size_t count) {
  std::string bytes;
  for (std::size_t b = 0; b < count; ++b) bytes += static_cast<char>(b + 33);
  return bytes;
}

struct FollowedState {
  const char* alphabet_name;
  std::string alphabet;
  std::size_t n;
  std::size_t q;
  double changed;
};

TEST(WordProbe, FindsTheStateThatARelatedPairFollows) {
  const std::string dna = "ACGT";
  const std::string protein = "ACDEFGHIKLMNPQRSTVWY";
  const FollowedState cases[] = {
      {"DNA", dna, 5000, 1, 0.10},
      {"DNA", dna, 20000, 10000, 0.20},
      {"DNA", dna, 5000, 4999, 0.10},
      {"DNA", dna, 300000, 123457, 0.10},
      {"protein", protein, 8000, 7999, 0.40},
      {"protein", protein, 8000, 2, 0.40},
      {"199 bytes", Bytes(199), 6000, 77, 0.30},
  };
  std::mt19937 random(41);
  for (const FollowedState& c : cases) {
    const std::string first = RandomLine(c.n, c.alphabet, random);
    const std::string padded = FollowingState(first, c.q, c.changed, c.alphabet, random);
    // The fixture pairs the characters as the search's states do.
    std::size_t paired = 0;
    for (std::size_t i = 2; i <= c.n; ++i)
      paired += alignment::StateCharacter(padded, c.q, i) == first[i - 1];
    ASSERT_GT(paired, (0.95 - c.changed) * static_cast<double>(c.n));
    EXPECT_EQ(alignment::WordProbeState(first, padded).state, c.q)
        << c.alphabet_name << ", n = " << c.n << ", " << c.changed << " changed";
  }
}

TEST(WordProbe, FindsNoneWhereTheFirstSequenceRepeatsItsWords) {
  std::mt19937 random(43);
  const std::string period = "ACG";
  std::string periodic;
  while (periodic.size() < 9000) periodic += period;
  const std::string single(9000, 'A');
  struct Pair {
    const char* name;
    std::string first;
    std::string padded;
  } pairs[] = {
      {"period 3 against itself turned", periodic, periodic.substr(1) + "A"},
      {"period 3 against a random line", periodic, RandomLine(9000, period, random)},
      {"a single character", single, single},
  };
  for (const Pair& pair : pairs)
    EXPECT_EQ(alignment::WordProbeState(pair.first, pair.padded).state, 0U) << pair.name;
}

// Words long enough that those of the second sequence equal to a probed one
// by chance are a handful, and no longer.
TEST(WordProbe, WordsAreTheShortestThatChanceSeldomMatches) {
  for (const std::size_t n : {4096, 100000, 1000000}) {
    for (const std::size_t characters : {2, 4, 5, 20, 21, 199, 256}) {
      const std::size_t length = alignment::ProbeWordLength(n, characters);
      const double places = static_cast<double>(n) * alignment::kProbeWords;
      EXPECT_GE(std::pow(characters, length), places) << "n = " << n << ", " << characters << " characters";
      EXPECT_LT(std::pow(characters, length - 1), places)
          << "n = " << n << ", " << characters << " characters";
    }
  }
  EXPECT_EQ(alignment::ProbeWordLength(100000, 1), 0U);
  // Two characters would take words of 16 in a pair of 10, longer than its
  // positions 2..10.
  EXPECT_EQ(alignment::ProbeWordLength(10, 2), 0U);
}

}  // namespace
