// Feeds byte pairs to every fast search this processor runs and to the
// literal procedure, and stops on any difference in the record they leave.
// Longer pairs, which can hold enough distinct bytes for every way of finding
// the lane kernels' weights (up to 256 codes), are held against the search by
// pass instead, the literal procedure being too slow for them.
//
// An input whose first byte is even is the pair itself, split by that byte.
// One whose first byte is odd is a recipe that a few bytes spell, so that
// the fuzzer reaches the lengths where the kernels' stretches, chunks and
// batches end (it finds few long pairs byte by byte): a related pair of 27
// to 700 characters, its length, its alphabet, how much of it is changed and
// the seed of its random choices in the bytes after the first.
//
// A pair whose first byte, and its first line's first byte, are multiples
// of 8 (one in 64: the first line may hold any byte without changing the
// bound's layout) also makes a long pair of its lines, each repeated, the
// second a few characters shorter, so that the program pads it: long enough
// for the lane kernels' bound to sum most blocks several positions a lookup
// and the blocks that reach the padding otherwise. The program's search is
// held to the search by pass there, which takes a second in this build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "alignment/by_pass/search_by_pass.h"
#include "alignment/search.h"
#include "search_records.h"

namespace {

constexpr std::size_t kLongest = 12;
constexpr std::size_t kLongestAgainstByPass = 160;
constexpr std::size_t kRepeatedLength = 2048;

// `line` repeated up to `length` characters.
std::string Repeated(const std::string& line, std::size_t length) {
  std::string repeated;
  while (repeated.size() < length) repeated += line;
  repeated.resize(length);
  return repeated;
}

const NamedSearch kProgramSearch = {"Lanes",
                                    [](core::RunState& state) { alignment::SearchArrangements(state); }};
const NamedSearch kByPass = {"ByPass",
                             [](core::RunState& state) { alignment::SearchArrangementsByPass(state); }};

// The program's search, the search by pass, and the sweeps of the lane
// kernels this processor runs; those with vector lanes only, where
// `vector_lanes_only` (the others take long on a long pair).
const std::vector<NamedSearch>& FastSearches(bool vector_lanes_only) {
  static const auto make = [](bool vector_only) {
    std::vector<NamedSearch> all = {kProgramSearch, kByPass};
    const auto vector_lanes = [](const alignment::lane_search::LaneKernel& kernel) {
      return kernel.lanes == alignment::lane_search::Lanes::kVector;
    };
    for (NamedSearch& variant : LaneVariantsThisProcessorRuns(vector_only ? +vector_lanes : nullptr))
      all.push_back(std::move(variant));
    return all;
  };
  static const std::vector<NamedSearch> every = make(false);
  static const std::vector<NamedSearch> vector_only = make(true);
  return vector_lanes_only ? vector_only : every;
}

// The bytes of a recipe, read as 0 past its end:
//   1, 2  the length, 27 + (little-endian value % 674)
//   3     the letters, 1 + value % 255 distinct bytes other than the gap
//   4     the characters changed in 1000
//   5     bit 0: the gap is one of the letters too
//   6..9  the seed
std::pair<std::string, std::string> RelatedPairOfRecipe(const std::uint8_t* data, std::size_t size) {
  const auto byte = [&](std::size_t i) -> std::uint32_t { return i < size ? data[i] : 0; };
  const std::size_t n = 27 + (byte(1) | byte(2) << 8) % 674;
  const std::size_t letter_count = 1 + byte(3) % 255;
  std::string letters;
  for (int step = 0; letters.size() < letter_count; ++step) {
    const char c = static_cast<char>((step * 37 + 11) % 256);
    if (c != core::GapSymbol && letters.find(c) == std::string::npos) letters.push_back(c);
  }
  if ((byte(5) & 1) != 0) letters.push_back(core::GapSymbol);
  std::mt19937 random(byte(6) | byte(7) << 8 | byte(8) << 16 | byte(9) << 24);
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::string first(n, ' ');
  for (char& c : first) c = letters[letter(random)];
  return RelatedTo(first, letters, byte(4), random);
}

void ExpectAgreement(const std::string& first, const std::string& second) {
  const bool short_pair = first.size() <= kLongest && second.size() <= kLongest;
  const Search reference =
      short_pair ? Search([](core::RunState& state) { alignment::SearchArrangementsLiteral(state); })
                 : kByPass.search;
  const core::RunState expected = SearchedState(reference, first, second);
  const bool long_pair = first.size() > kLongestAgainstByPass || second.size() > kLongestAgainstByPass;
  for (const NamedSearch& fast : FastSearches(long_pair)) {
    if (!short_pair && fast.name == kByPass.name) continue;
    if (!DifferingFields(SearchedState(fast.search, first, second), expected).empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) != 0) {
    const auto [first, second] = RelatedPairOfRecipe(data, size);
    ExpectAgreement(first, second);
    return 0;
  }
  // The first byte splits the rest into the two lines.
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t rest = size - 1;
  const std::size_t split = rest == 0 ? 0 : (data[0] >> 1) % (rest + 1);
  if (split > kLongestAgainstByPass || rest - split > kLongestAgainstByPass) return 0;
  const std::string first(bytes, split);
  const std::string second(bytes + split, rest - split);
  ExpectAgreement(first, second);
  const bool repeated =
      !first.empty() && !second.empty() && data[0] % 8 == 0 && static_cast<unsigned char>(first[0]) % 8 == 0;
  if (repeated) {
    const std::string long_first = Repeated(first, kRepeatedLength);
    const std::string long_second = Repeated(second, kRepeatedLength - data[0] / 8);
    if (!DifferingFields(SearchedState(kProgramSearch.search, long_first, long_second),
                         SearchedState(kByPass.search, long_first, long_second))
             .empty()) {
      std::abort();
    }
  }
  return 0;
}
