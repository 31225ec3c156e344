// The searches on random ACGT pairs: the literal procedure, the search by
// pass, and the lane search with every compiled kernel that this processor
// runs, each in 8-, 16- and 32-bit lanes with weights by table and by
// comparison; and each kernel's bound of every state. Reports time and nanoseconds per cell (n squared cells
// per search).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "alignment/search.h"
#include "search_records.h"

namespace {

std::string RandomAcgt(std::size_t n, std::mt19937& random) {
  static constexpr char kBases[] = "ACGT";
  std::uniform_int_distribution<int> base(0, 3);
  std::string sequence(n, 'A');
  for (char& c : sequence) c = kBases[base(random)];
  return sequence;
}

void RunSearch(benchmark::State& benchmark_state, const Search& search) {
  const auto n = static_cast<std::size_t>(benchmark_state.range(0));
  std::mt19937 random(12345);
  const std::string first = RandomAcgt(n, random);
  const std::string second = RandomAcgt(n, random);
  for (auto _ : benchmark_state) {
    core::RunState state;
    state.FirstSequence = first;
    state.SecondSequence = second;
    search(state);
    benchmark::DoNotOptimize(state.BestScore);
  }
  // Seconds per cell, printed with an SI prefix: "3.1n" is 3.1 ns.
  benchmark_state.counters["per_cell"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(n),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The bound of every state over every position, with nothing left out:
// what the pruned search pays where it bounds everything.
void RunBound(benchmark::State& benchmark_state, alignment::lane_search::BoundStates bound) {
  const auto n = static_cast<std::size_t>(benchmark_state.range(0));
  std::mt19937 random(12345);
  const std::string first = RandomAcgt(n, random);
  const std::string second = RandomAcgt(n, random);
  std::vector<std::int32_t> bounds(n - 1);
  std::vector<std::int32_t> scores(n - 1);
  for (auto _ : benchmark_state) {
    bound(first, second, 1, n - 1, n, std::numeric_limits<std::int64_t>::min(),
          {bounds.data(), scores.data()}, nullptr);
    benchmark::DoNotOptimize(bounds.data());
  }
  benchmark_state.counters["per_cell"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(n),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Lengths up to 1000 run as often as the library likes; longer ones, which
// take from a second to a minute, once.
void Register(const NamedSearch& search, const std::vector<long>& short_lengths,
              const std::vector<long>& long_lengths) {
  auto* repeated = benchmark::RegisterBenchmark(search.name.c_str(), RunSearch, search.search);
  for (const long n : short_lengths) repeated->Arg(n);
  repeated->Unit(benchmark::kMillisecond);
  if (long_lengths.empty()) return;
  auto* once = benchmark::RegisterBenchmark(search.name.c_str(), RunSearch, search.search);
  for (const long n : long_lengths) once->Arg(n);
  once->Iterations(1)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register({"Literal", [](core::RunState& state) { alignment::SearchArrangementsLiteral(state); }},
           {50, 100, 200}, {});
  Register({"ByPass", [](core::RunState& state) { alignment::SearchArrangementsByPass(state); }},
           {50, 100, 200, 1000}, {10000, 100000});
  for (const alignment::lane_search::LaneKernel& kernel : alignment::lane_search::CompiledLaneKernels()) {
    if (!alignment::lane_search::ProcessorRuns(kernel)) continue;
    auto* bound =
        benchmark::RegisterBenchmark((std::string("Bound_") + kernel.name).c_str(), RunBound, kernel.bound);
    bound->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
  }
  for (const NamedSearch& variant : LaneVariantsThisProcessorRuns()) {
    Register({"Lanes_" + variant.name, variant.search}, {50, 100, 200, 1000}, {10000, 100000});
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
