// Both searches on random ACGT pairs; reports time and nanoseconds per cell
// (n squared cells per search).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "alignment/search.h"

namespace {

std::string RandomAcgt(std::size_t n, std::mt19937& random) {
  static constexpr char kBases[] = "ACGT";
  std::uniform_int_distribution<int> base(0, 3);
  std::string sequence(n, 'A');
  for (char& c : sequence) c = kBases[base(random)];
  return sequence;
}

void RunSearch(benchmark::State& benchmark_state, void (*search)(RunState&)) {
  const auto n = static_cast<std::size_t>(benchmark_state.range(0));
  std::mt19937 random(12345);
  const std::string first = RandomAcgt(n, random);
  const std::string second = RandomAcgt(n, random);
  for (auto _ : benchmark_state) {
    RunState state;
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

void BM_Literal(benchmark::State& state) { RunSearch(state, &SearchArrangementsLiteral); }
void BM_Diagonal(benchmark::State& state) { RunSearch(state, &SearchArrangements); }

BENCHMARK(BM_Literal)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Diagonal)->Arg(50)->Arg(100)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Diagonal)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
