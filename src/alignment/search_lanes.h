// The lane search behind SearchArrangements: the highest score of every
// pass, found for many passes side by side, one pass state in each lane of a
// SIMD register, from the closed form of closed_form.h. Its kernel is
// compiled once for each instruction set, and the best one that the
// processor runs is chosen when the program first needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "alignment/search.h"
#include "core/run_state.h"

namespace alignment::lane_search {

// Longest sequences the 32-bit sums of the sweep hold exactly: every
// running quantity, and every sum that merges a chunk into the 32-bit
// state, stays within 6n + 6 of zero.
inline constexpr std::size_t kLongestSweep = (INT32_MAX - 6) / 6;

// What the sweep over the positions leaves for each pass state, at index
// q - 1 for state q = 1..n-1 (state q being the one pass q starts from), in
// weights raised by 2. With X1, Y1, X2, Y2 as closed_form.h defines them,
// and the total score of the state not included:
struct SweepEnds {
  std::int32_t* best_pair;        // highest X1(k) + Y1(j), k < j < n, and X2(j) + Y2(k), 2 <= j <= k < n,
                                  // and X2(1) + Y2(1)
  std::int32_t* best_y1;          // highest Y1(k), 1 <= k <= n - 1
  std::int32_t* best_y2;          // highest Y2(k), 1 <= k <= n - 1
  std::int32_t* best_x2;          // highest X2(j), 2 <= j <= n - 1
  std::int32_t* last_difference;  // S1(n-1) - S0(n-1)
};

// Sweeps the states of `first` and `padded`, of equal length n >= 3, into
// `ends`, telling `progress`, when there is one, after each block of
// states.
using SweepPasses = void (*)(const core::Sequence& first, const core::Sequence& padded,
                             SearchProgress* progress, const SweepEnds& ends);

// One sweep of a kernel, for tests and benchmarks: its lanes' width and
// how it finds the weights, as "8_tables" or "16_compare".
struct LaneSweep {
  const char* name;
  SweepPasses sweep;
};

// Instruction-set extensions beyond the x86 baseline, one bit each: what a
// kernel needs of the processor, and what a processor runs.
enum Feature : std::uint32_t {
  kSsse3 = 1U << 0,
  kSse41 = 1U << 1,
  kSse42 = 1U << 2,
  kAvx = 1U << 3,
  kAvx2 = 1U << 4,
  kAvx512F = 1U << 5,
  kAvx512Vl = 1U << 6,
  kAvx512Dq = 1U << 7,
  kAvx512Bw = 1U << 8,
};
using Features = std::uint32_t;

// How a kernel's lanes are made: only vector lanes beat the search by pass.
// A one-lane kernel does more work per candidate, and emulated lanes are
// one-lane work in a loop.
enum class Lanes { kVector, kEmulated, kOne };

struct LaneKernel {
  const char* name;     // the instruction set, as "AVX2"
  std::int64_t target;  // its bit among the compiled targets
  Features needs;       // what the processor must run
  Lanes lanes;
  // The program's sweep: 8-bit lanes, weights by table where the pair's
  // characters fit.
  SweepPasses sweep;
  std::span<const LaneSweep> (*sweeps)();  // every sweep of the kernel
  std::size_t (*narrow_lanes)();           // how many 8-bit lanes a register holds
};

// Every compiled kernel, the widest first; the last one needs nothing of
// the processor.
std::span<const LaneKernel> CompiledLaneKernels();

// What this processor (and its system) runs; none of these elsewhere than
// on x86.
Features ProcessorFeatures();

// Whether this processor runs the kernel's instructions.
bool ProcessorRuns(const LaneKernel& kernel);

// The first compiled kernel with vector lanes that a processor with
// `features` runs; none when there is no such kernel, and the search by
// pass is faster than any other.
const LaneKernel* ChooseLaneKernel(Features features);

// ChooseLaneKernel for this processor, chosen once.
const LaneKernel* ChosenLaneKernel();

// SearchArrangements with the given sweep, for n up to kLongestSweep; up to
// two characters, which the sweep does not take, by pass.
void SearchWithSweep(core::RunState& state, SweepPasses sweep, SearchProgress* progress);

}  // namespace alignment::lane_search
