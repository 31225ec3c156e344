// The searches on random ACGT pairs: the literal procedure, the search by
// pass, and the lane search with every compiled kernel that this processor
// runs, each in 8-, 16- and 32-bit lanes with weights by table and by
// comparison. Each kernel's bound of every state on pairs over DNA's
// letters, 15 symbols and the gap (too many for two positions a lookup), 20
// letters and more, with and without padding (Bound_<class>_...).
// Then the program's search and the 8-bit sweeps of every kernel on random
// pairs over alphabets of other sizes (Alphabet_<name>_...), which tell the
// way of finding weights that is faster for each number of codes (the last
// columns of kTargetProfiles in src/alignment/lanes/target_profile-inl.h).
// Then the search by pass on classes of pairs (ByPass_<class>): related
// pairs, with and without indels and padding, where its bound leaves nearly
// every scan out, a periodic pair, where it leaves out two states in three,
// and a pair where it can leave none out. Reports time and nanoseconds per cell (n squared cells
// per search), and the bound's picoseconds per state and position.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "alignment/equalize_lengths.h"
#include "alignment/search.h"
#include "search_records.h"

namespace {

// Random pairs over alphabets whose codes (the gap included, which has one
// of its own) fall in every way of finding the weights.
struct Alphabet {
  const char* name;
  std::string letters;
};

// `count` distinct bytes from 0x21 on, the gap among them only when asked.
std::string Symbols(std::size_t count, bool with_gap) {
  std::string symbols = with_gap ? "-" : "";
  for (int byte = 0x21; symbols.size() < count; ++byte) {
    if (static_cast<char>(byte) != '-') symbols.push_back(static_cast<char>(byte));
  }
  return symbols;
}

const Alphabet kAcgt = {"Acgt", "ACGT"};
const Alphabet kLetters20 = {"Letters20", "ACDEFGHIKLMNPQRSTVWY"};
const Alphabet kLetters20Gap = {"Letters20Gap", "ACDEFGHIKLMNPQRSTVWY-"};
const Alphabet kBytes199 = {"Bytes199", Symbols(199, false)};
const Alphabet kAlphabets[] = {
    kAcgt,
    {"Symbols16", Symbols(16, true)},
    kLetters20Gap,
    {"Symbols32", Symbols(32, true)},
    {"Symbols40Gap", Symbols(41, true)},
    {"Symbols64", Symbols(64, true)},
    {"Symbols100Gap", Symbols(101, true)},
    {"Symbols128", Symbols(128, true)},
    kBytes199,
};

std::string RandomLine(std::size_t n, const std::string& letters, std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::string sequence(n, 'A');
  for (char& c : sequence) c = letters[letter(random)];
  return sequence;
}

// Two lines of length n.
using PairMaker = std::function<std::pair<std::string, std::string>(std::size_t n, std::mt19937& random)>;

// A copy of `line` with `tenths` tenths of its characters drawn anew from
// `letters` and, where `indel_every` is not 0, one in `indel_every` deleted
// or one inserted before it, the two alike; at its own length.
std::string Mutated(const std::string& line, const std::string& letters, std::mt19937& random,
                    unsigned tenths = 1, unsigned indel_every = 0) {
  std::string copy;
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  for (const char c : line) {
    if (indel_every != 0 && random() % indel_every == 0) {
      if (random() % 2 == 0) continue;
      copy.push_back(letters[letter(random)]);
    }
    copy.push_back(random() % 10 < tenths ? letters[letter(random)] : c);
  }
  return copy;
}

// A related pair with indels: a copy with `tenths` tenths changed and an
// indel every `indel_every` characters, kept at the first line's length
// (cut, or filled with random letters) or at its own, which the search pads
// to the other's with gaps.
PairMaker WithIndels(const std::string& letters, unsigned tenths, unsigned indel_every, bool keep_length) {
  return [=](std::size_t n, std::mt19937& random) {
    std::string first = RandomLine(n, letters, random);
    std::string second = Mutated(first, letters, random, tenths, indel_every);
    if (keep_length) {
      second.resize(std::min(second.size(), n));
      second += RandomLine(n - second.size(), letters, random);
    }
    return std::pair{first, second};
  };
}

// The classes of pairs the search by pass is timed on.
struct PairClass {
  const char* name;
  PairMaker make;
};

const PairClass kPairClasses[] = {
    {"Random",
     [](std::size_t n, std::mt19937& random) {
       return std::pair{RandomLine(n, kAcgt.letters, random), RandomLine(n, kAcgt.letters, random)};
     }},
    // Its best near the first candidate.
    {"Mutated",
     [](std::size_t n, std::mt19937& random) {
       std::string first = RandomLine(n, kAcgt.letters, random);
       return std::pair{first, Mutated(first, kAcgt.letters, random)};
     }},
    // Its best in a pass two thirds of the way on.
    {"MutatedTurned",
     [](std::size_t n, std::mt19937& random) {
       std::string first = RandomLine(n, kAcgt.letters, random);
       std::string second = Mutated(first, kAcgt.letters, random);
       std::rotate(second.begin() + 1, second.begin() + 1 + static_cast<std::ptrdiff_t>(n / 3), second.end());
       return std::pair{first, second};
     }},
    // A fifth changed and an indel every hundred characters, which leave
    // no diagonal long: the best barely above a typical pass's.
    {"MutatedIndels", WithIndels(kAcgt.letters, 2, 100, true)},
    // The same at the copy's own length, padded with gaps.
    {"PaddedIndels", WithIndels(kAcgt.letters, 2, 100, false)},
    // Protein, two fifths changed, an indel every hundred, padded.
    {"ProteinPaddedIndels", WithIndels(kLetters20.letters, 4, 100, false)},
    // Period 3 against itself turned: every third state reaches the best,
    // and the bounds leave out the two between.
    {"Period3",
     [](std::size_t n, std::mt19937&) {
       std::string first;
       std::string second;
       for (std::size_t i = 0; i < n; ++i) {
         first.push_back("ACG"[i % 3]);
         second.push_back("CGA"[i % 3]);
       }
       return std::pair{first, second};
     }},
    // No character in common: every candidate scores alike, and no scan is
    // left out.
    {"Disjoint",
     [](std::size_t n, std::mt19937& random) {
       return std::pair{RandomLine(n, kAcgt.letters, random), RandomLine(n, "wxyz", random)};
     }},
};

void RunPairSearch(benchmark::State& benchmark_state, const Search& search, const PairMaker& make) {
  const auto n = static_cast<std::size_t>(benchmark_state.range(0));
  std::mt19937 random(12345);
  const auto [first, second] = make(n, random);
  for (auto _ : benchmark_state) {
    core::RunState state;
    state.FirstSequence = first;
    state.SecondSequence = second;
    alignment::EqualizeLengths(state);
    search(state);
    benchmark::DoNotOptimize(state.BestScore);
  }
  // Seconds per cell, printed with an SI prefix: "3.1n" is 3.1 ns.
  benchmark_state.counters["per_cell"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(n),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RunSearch(benchmark::State& benchmark_state, const Search& search, const Alphabet& alphabet) {
  const std::string& letters = alphabet.letters;
  RunPairSearch(benchmark_state, search, [&letters](std::size_t n, std::mt19937& random) {
    return std::pair{RandomLine(n, letters, random), RandomLine(n, letters, random)};
  });
}

// The pairs the bound alone is timed on: random lines over an alphabet,
// the second `shorter` characters shorter, so that the program pads it with
// gaps (the indels of a related pair leave its lines 12 to 32 apart).
struct BoundClass {
  const char* name;
  const Alphabet* alphabet;
  std::size_t shorter;
};

const Alphabet kSymbols16 = {"Symbols16", Symbols(16, true)};
const BoundClass kBoundClasses[] = {
    {"Acgt", &kAcgt, 0},           {"AcgtPadded", &kAcgt, 24},           {"Symbols16", &kSymbols16, 0},
    {"Letters20", &kLetters20, 0}, {"Letters20Padded", &kLetters20, 24}, {"Letters20Gap", &kLetters20Gap, 0},
    {"Bytes199", &kBytes199, 0},
};

// The bound of every state over every position, with nothing left out:
// what the pruned search pays where it bounds everything. Reports
// picoseconds per state and position ("per_state_position", n - 1 states
// over n positions).
void RunBound(benchmark::State& benchmark_state, alignment::lane_search::BoundStates bound,
              const BoundClass& pair_class) {
  const auto n = static_cast<std::size_t>(benchmark_state.range(0));
  std::mt19937 random(12345);
  core::RunState state;
  state.FirstSequence = RandomLine(n, pair_class.alphabet->letters, random);
  state.SecondSequence = RandomLine(n - pair_class.shorter, pair_class.alphabet->letters, random);
  alignment::EqualizeLengths(state);
  std::vector<std::int32_t> bounds(n - 1);
  std::vector<std::int32_t> scores(n - 1);
  for (auto _ : benchmark_state) {
    bound(state.FirstSequence, state.SecondSequence, 1, n - 1, n, std::numeric_limits<std::int64_t>::min(),
          {bounds.data(), scores.data()}, nullptr);
    benchmark::DoNotOptimize(bounds.data());
  }
  benchmark_state.counters["per_state_position"] =
      benchmark::Counter(static_cast<double>(n - 1) * static_cast<double>(n),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every kernel's bound on every class, at a length where a bound takes a
// few milliseconds.
void RegisterBounds() {
  for (const alignment::lane_search::LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels()) {
    if (!alignment::lane_search::ProcessorRuns(kernel)) continue;
    for (const BoundClass& pair_class : kBoundClasses) {
      const std::string name = std::string("Bound_") + pair_class.name + "_" + kernel.name;
      benchmark::RegisterBenchmark(name.c_str(), RunBound, kernel.bound, pair_class)
          ->Arg(20000)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

// Lengths up to 1000 run as often as the library likes; longer ones, which
// take from a second to a minute, once.
void Register(const NamedSearch& search, const std::vector<long>& short_lengths,
              const std::vector<long>& long_lengths) {
  auto* repeated = benchmark::RegisterBenchmark(search.name.c_str(), RunSearch, search.search, kAcgt);
  for (const long n : short_lengths) repeated->Arg(n);
  repeated->Unit(benchmark::kMillisecond);
  if (long_lengths.empty()) return;
  auto* once = benchmark::RegisterBenchmark(search.name.c_str(), RunSearch, search.search, kAcgt);
  for (const long n : long_lengths) once->Arg(n);
  once->Iterations(1)->Unit(benchmark::kMillisecond);
}

// The program's search and every kernel's 8-bit sweeps on each alphabet, at
// a length where the pruned search leaves no block out and a sweep takes
// tens of milliseconds.
void RegisterAlphabets() {
  std::vector<NamedSearch> searches = {
      {"Lanes", [](core::RunState& state) { alignment::SearchArrangements(state); }}};
  for (NamedSearch& variant : LaneVariantsThisProcessorRuns()) {
    if (variant.name.find("_8_") != std::string::npos) searches.push_back(std::move(variant));
  }
  for (const Alphabet& alphabet : kAlphabets) {
    for (const NamedSearch& search : searches) {
      const std::string name = std::string("Alphabet_") + alphabet.name + "_" + search.name;
      benchmark::RegisterBenchmark(name.c_str(), RunSearch, search.search, alphabet)
          ->Arg(30000)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

// The search by pass on each class of pairs.
void RegisterPairClasses() {
  const Search by_pass = [](core::RunState& state) { alignment::SearchArrangementsByPass(state); };
  for (const PairClass& pair_class : kPairClasses) {
    const std::string name = std::string("ByPass_") + pair_class.name;
    benchmark::RegisterBenchmark(name.c_str(), RunPairSearch, by_pass, pair_class.make)
        ->Arg(20000)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register({"Literal", [](core::RunState& state) { alignment::SearchArrangementsLiteral(state); }},
           {50, 100, 200}, {});
  Register({"ByPass", [](core::RunState& state) { alignment::SearchArrangementsByPass(state); }},
           {50, 100, 200, 1000}, {10000, 100000});
  RegisterBounds();
  for (const NamedSearch& variant : LaneVariantsThisProcessorRuns()) {
    Register({"Lanes_" + variant.name, variant.search}, {50, 100, 200, 1000}, {10000, 100000});
  }
  RegisterAlphabets();
  RegisterPairClasses();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
