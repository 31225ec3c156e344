// The lane search behind SearchArrangements: the highest score of every
// pass, found for many passes side by side, one pass state in each lane of a
// SIMD register, from the closed form of closed_form.h. Its kernel is
// compiled once for each instruction set, and the best one that the
// processor runs is chosen when the program first needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "alignment/model/procedure.h"
#include "alignment/model/schedule.h"
#include "core/run_state.h"

namespace alignment::lane_search {

// Longest sequences the 32-bit sums of the sweep hold exactly: every
// running quantity, and every sum that merges a chunk into the 32-bit
// state, stays within 6n + 6 of zero.
inline constexpr std::size_t kLongestSweep = (INT32_MAX - 6) / 6;

// What the sweep over the positions leaves for each state of a block of
// states, at index q - q0 for state q from the block's first state q0 on,
// in weights raised by 2. With X1, Y1, X2, Y2 as closed_form.h defines them,
// and the total score of the state not included:
struct SweepEnds {
  const std::int32_t* best_pair;  // highest X1(k) + Y1(j), k < j < n, and X2(j) + Y2(k), 2 <= j <= k < n,
                                  // and X2(1) + Y2(1)
  const std::int32_t* best_y1;    // highest Y1(k), 1 <= k <= n - 1
  const std::int32_t* best_y2;    // highest Y2(k), 1 <= k <= n - 1
  const std::int32_t* best_x2;    // highest X2(j), 2 <= j <= n - 1
  const std::int32_t* last_difference;  // S1(n-1) - S0(n-1)
};

// Which blocks of states a sweep takes, and what becomes of what it leaves.
// A block is the states q0 .. q0 + lanes - 1 of one register's lanes, q0 - 1
// a multiple of lanes; the last block may hold fewer states.
class SweepSchedule {
 public:
  // Called first, with the number of states a block holds.
  virtual void Start(std::size_t lanes) = 0;
  // The first state of the next block to sweep; 0 when there is none.
  virtual std::size_t NextBlock() = 0;
  // The ends of the `count` states of the block from state q0 on.
  virtual void BlockSwept(std::size_t q0, std::size_t count, const SweepEnds& ends) = 0;

 protected:
  ~SweepSchedule() = default;
};

// Sweeps the blocks of states of `first` and `padded`, of equal length
// n >= 3, that `schedule` hands out.
using SweepPasses = void (*)(const core::Sequence& first, const core::Sequence& padded,
                             SweepSchedule& schedule);

// Positions a block of the lane kernels' bound spans (state_bound.h); the
// search by pass has blocks of its own, kPassBoundBlockLength.
inline constexpr std::size_t kBoundBlockLength = 85;

// Per state, from index 0 on, in weights raised by 2.
struct StateBounds {
  std::int32_t* bound;  // no candidate made from the state scores higher
  std::int32_t* score;  // the state's own score, or kUnknownScore
};
// A score the bound leaves unknown: the lanes' name for no score.
inline constexpr std::int32_t kUnknownScore = kNoScore<std::int32_t>;

// Told how far a bound has come, after each group of states it bounds:
// `states` more of them, over `positions` positions in all.
class BoundReport {
 public:
  virtual void StatesBounded(std::size_t states, std::size_t positions) = 0;

 protected:
  ~BoundReport() = default;
};

// Bounds the states first_state .. first_state + count - 1 of `first` and
// `padded`, of equal length n >= 3, into `out`, taking positions
// 1 .. positions only. With positions = n: the bound and score of
// BoundState, but where a state's bound shows early that it is below
// `stop_below`: then a higher bound, still below `stop_below`, and an
// unknown score. With fewer positions: the score of those positions and no
// bound. Returns the positions it took, summed over the states, and tells
// `report`, when there is one, as it goes.
using BoundStates = std::size_t (*)(const core::Sequence& first, const core::Sequence& padded,
                                    std::size_t first_state, std::size_t count, std::size_t positions,
                                    std::int64_t stop_below, const StateBounds& out, BoundReport* report);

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
  kAvx512Vbmi = 1U << 9,
};
using Features = std::uint32_t;

// How a kernel's lanes are made: only vector lanes beat the search by pass.
// A one-lane kernel does more work per candidate, and emulated lanes are
// one-lane work in a loop.
enum class Lanes { kVector, kEmulated, kOne };

struct LaneKernel {
  const char* name;  // the instruction set, as "AVX2"
  Features needs;    // what the processor must run
  Lanes lanes;
  // The program's sweep: 8-bit lanes, weights by table where the pair's
  // characters fit.
  SweepPasses sweep;
  BoundStates bound;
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

// The compiled kernel of that name, if this processor runs it; else none.
const LaneKernel* ForcedLaneKernel(const char* name);

// ChooseLaneKernel for this processor, chosen once; in a build configured
// with ALINHAMENTO_FORCE_KERNEL (for tests and benchmarks), ForcedLaneKernel
// of the name it gives instead.
const LaneKernel* ChosenLaneKernel();

// The segments of a state's two passes that its sweep scores, as true
// scores: the rows j < n of pass q, and the row n of pass q - 1 (of pass
// n - 1 for q = 1), made from state q.
struct StateSegments {
  std::int64_t rows_before_last;
  std::int64_t last_row;
};

// The segments of state q, whose raised score is `raised_score`, from the
// sweep's ends at `index`; `raised_score` becomes that of state q + 1.
StateSegments ScoreSegments(const core::Sequence& first, const core::Sequence& padded, std::size_t q,
                            const SweepEnds& ends, std::size_t index, std::int64_t& raised_score);

// SearchArrangements with the given sweep and bound, for n up to
// kLongestSweep; up to two characters, which the sweep does not take, by
// pass.
void SearchWithSweep(core::RunState& state, SweepPasses sweep, BoundStates bound, SearchProgress* progress);

}  // namespace alignment::lane_search
