// The kernel behind SearchArrangements: the highest score of every pass,
// found for many passes side by side, one pass in each lane of a SIMD
// register. It is compiled once for each instruction set, and the best one
// that the processor runs is chosen when the program first needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "alignment/search.h"
#include "console/run_state.h"

namespace lane_search {

// Every running quantity of a scan stays within 3n + 6 of zero: 16-bit lanes
// are exact up to this length, 32-bit lanes up to the next.
inline constexpr std::size_t kLongestNarrowScan = (INT16_MAX - 6) / 3;
inline constexpr std::size_t kLongestWideScan = (INT32_MAX - 6) / 3;

// Scans the passes of sequences `first` and `padded` of equal length
// n >= 3. Pass states are numbered q = 1..n-1, state q being the one that
// pass q starts from (state n is state 1 again). For each q it leaves in
// rows_before_last[q - 1] the highest score of rows j = 1..n-1 of pass q,
// and in last_row[q - 1] the highest score of row j = n of pass q - 1 (of
// pass n - 1 for q = 1), whose candidates are made from state q. Tells
// `progress`, when there is one, after each block of passes.
using ScanPasses = void (*)(const Sequence& first, const Sequence& padded, SearchProgress* progress,
                            std::int32_t* rows_before_last, std::int32_t* last_row);

struct LaneKernel {
  const char* name;      // the instruction set, as "AVX2"
  std::int64_t target;   // its bit among the compiled targets
  ScanPasses narrow;     // 16-bit lanes, for n up to kLongestNarrowScan
  ScanPasses wide;       // 32-bit lanes, for n up to kLongestWideScan
};

// Every compiled kernel, the widest first; the last one runs on every
// processor the program was built for.
std::span<const LaneKernel> CompiledLaneKernels();

// Whether this processor (and its system) runs the kernel's instructions.
bool ProcessorRuns(const LaneKernel& kernel);

// The first compiled kernel that this processor runs, chosen once.
const LaneKernel& ChosenLaneKernel();

// SearchArrangements with the given scan of passes, for n >= 3 up to
// kLongestWideScan (or kLongestNarrowScan for a narrow one).
void SearchWithScan(RunState& state, ScanPasses scan, SearchProgress* progress);

}  // namespace lane_search
