// The lane search's kernel: the sweep of pass states side by side in SIMD
// lanes.
//
// Each target's code is in the -inl.h files that this file includes once
// for each target: search_lanes_pair-inl.h (the pair in lanes and its
// weights), search_lanes_sweep-inl.h (the sweep) and
// search_lanes_bound-inl.h (the states' bounds). Below them, the table of
// targets with what each needs of the processor.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "alignment/lanes/search_lanes_kernel.cpp"
// The kernel uses no cryptographic, fused multiply-add or half-precision
// instructions: its targets need not ask the processor for them.
#define HWY_DISABLE_PCLMUL_AES
#define HWY_DISABLE_BMI2_FMA
#define HWY_DISABLE_F16C
// AVX-512 with VBMI: byte permutations of a whole register.
#define HWY_WANT_AVX3_DL
// Only x86 processors are told apart at run time; elsewhere the kernel is
// built for the instruction set that the compiler targets (NEON on arm64).
#if !defined(__x86_64__) && !defined(_M_X64) && !defined(__i386__)
#define HWY_COMPILE_ONLY_STATIC
#endif
#include "hwy/foreach_target.h"  // must come before highway.h
#include "hwy/highway.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "alignment/lanes/search_lanes.h"
#include "alignment/lanes/search_lanes_bound-inl.h"
#include "alignment/lanes/search_lanes_sweep-inl.h"

#ifndef ALIGNMENT_SEARCH_LANES_ONCE
#define ALIGNMENT_SEARCH_LANES_ONCE
namespace alignment::lane_search {

// The code of the kernel for `kTarget`; none where it is not compiled.
struct KernelCode {
  SweepPasses sweep = nullptr;
  BoundStates bound = nullptr;
  std::span<const LaneSweep> (*sweeps)() = nullptr;
  std::size_t (*narrow_lanes)() = nullptr;
};
template <std::int64_t kTarget>
constexpr KernelCode CompiledCode() {
  return {};
}
}  // namespace alignment::lane_search
#endif  // ALIGNMENT_SEARCH_LANES_ONCE

HWY_BEFORE_NAMESPACE();
namespace alignment::lane_search {
namespace HWY_NAMESPACE {

std::size_t NarrowLanes() { return LaneCount<std::int8_t>(); }

// Every sweep of this target: 8-, 16- and 32-bit lanes, with weights by
// table where the codes fit and by comparison.
std::span<const LaneSweep> Sweeps() {
  static constexpr LaneSweep kSweeps[] = {
#if HWY_TARGET != HWY_SCALAR
    {"8_tables", &SweepStates<std::int8_t, WeightLookup::kTables>},
    {"8_local", &SweepStates<std::int8_t, WeightLookup::kLocalCodes>},
    {"16_tables", &SweepStates<std::int16_t, WeightLookup::kTables>},
    {"32_tables", &SweepStates<std::int32_t, WeightLookup::kTables>},
#endif
    {"8_compare", &SweepStates<std::int8_t, WeightLookup::kComparison>},
    {"16_compare", &SweepStates<std::int16_t, WeightLookup::kComparison>},
    {"32_compare", &SweepStates<std::int32_t, WeightLookup::kComparison>},
  };
  return kSweeps;
}

void SweepProgram(const core::Sequence& first, const core::Sequence& padded, SweepSchedule& schedule) {
  SweepStates<std::int8_t, WeightLookup::kFastest>(first, padded, schedule);
}

}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search
HWY_AFTER_NAMESPACE();

namespace alignment::lane_search {
template <>
constexpr KernelCode CompiledCode<HWY_TARGET>() {
  return {&HWY_NAMESPACE::SweepProgram, &HWY_NAMESPACE::BoundStatesInLanes, &HWY_NAMESPACE::Sweeps,
          &HWY_NAMESPACE::NarrowLanes};
}
}  // namespace alignment::lane_search

#if HWY_ONCE
namespace alignment::lane_search {
namespace {

// Every instruction set that the kernel may be compiled for, the widest
// first, with what each needs of the processor and how it makes its lanes.
// The compiler's own target needs nothing the processor lacks.
struct KernelTarget {
  std::int64_t target;
  const char* name;
  Features needs;
  Lanes lanes;
};

constexpr Features kSse4 = kSsse3 | kSse41 | kSse42;
constexpr Features kAvx2Needs = kSse4 | kAvx | kAvx2;
constexpr Features kAvx512 = kAvx2Needs | kAvx512F | kAvx512Vl | kAvx512Dq | kAvx512Bw;
constexpr Features kAvx512WithVbmi = kAvx512 | kAvx512Vbmi;

// clang-format off
constexpr KernelTarget kKernelTargets[] = {
    {HWY_AVX3_DL, "AVX-512-VBMI", kAvx512WithVbmi,  Lanes::kVector},
    {HWY_AVX3,    "AVX-512",      kAvx512,          Lanes::kVector},
    {HWY_AVX2,    "AVX2",         kAvx2Needs,       Lanes::kVector},
    {HWY_SSE4,    "SSE4",         kSse4,            Lanes::kVector},
    {HWY_SSSE3,   "SSSE3",        kSsse3,           Lanes::kVector},
    {HWY_NEON,    "NEON",         0,                Lanes::kVector},
    {HWY_WASM,    "WASM",         0,                Lanes::kVector},
    {HWY_EMU128,  "EMU128",       0,                Lanes::kEmulated},
    {HWY_SCALAR,  "SCALAR",       0,                Lanes::kOne},
};

// How the program's sweep and the bound find the weights on each target: by
// table up to `most_codes_by_table` codes, by comparison beyond; but the
// sweep in 8-bit lanes, from `fewest_codes_by_local` codes on (beyond one
// table's 16), by codes local to stretches of A. Whichever the benchmark
// (bench/search_benchmark.cpp, the Alphabet_ runs) found the faster on this
// target; doc/performance.md has the figures. A target not listed looks up
// every pair that its tables take, and compares beyond.
struct WeightPath {
  std::int64_t target;
  std::size_t most_codes_by_table;
  std::size_t fewest_codes_by_local;
};
constexpr WeightPath kWeightPaths[] = {
    {HWY_AVX3_DL, 128, 129},  // one or two registers of 64 entries beat local codes, which beat comparison
    {HWY_AVX3,    32,  17},   // the sweep: local codes beat two and four tables, and comparison;
    {HWY_AVX2,    32,  17},   // the bound: two tables beat comparison, four are far slower
    {HWY_SSE4,    32,  17},
    {HWY_SSSE3,   32,  17},
};
// clang-format on

constexpr std::int64_t ListedTargets() {
  std::int64_t listed = 0;
  for (const KernelTarget& entry : kKernelTargets) listed |= entry.target;
  return listed;
}
static_assert((HWY_TARGETS & ~ListedTargets()) == 0,
              "every compiled instruction set has an entry in kKernelTargets");

template <std::size_t... kIndex>
std::vector<LaneKernel> Compiled(std::index_sequence<kIndex...>) {
  const KernelCode code[] = {CompiledCode<kKernelTargets[kIndex].target>()...};
  std::vector<LaneKernel> kernels;
  for (std::size_t i = 0; i < std::size(kKernelTargets); ++i) {
    const KernelTarget& entry = kKernelTargets[i];
    if (code[i].sweep == nullptr) continue;
    kernels.push_back({entry.name, entry.target, entry.needs, entry.lanes, code[i].sweep, code[i].bound,
                       code[i].sweeps, code[i].narrow_lanes});
  }
  return kernels;
}

// The target's row of kWeightPaths; none where it has no row.
const WeightPath* PathOf(std::int64_t target) {
  const auto path = std::find_if(std::begin(kWeightPaths), std::end(kWeightPaths),
                                 [&](const WeightPath& row) { return row.target == target; });
  return path != std::end(kWeightPaths) ? path : nullptr;
}

}  // namespace

std::size_t MostCodesByTable(std::int64_t target) {
  const WeightPath* const path = PathOf(target);
  return path != nullptr ? path->most_codes_by_table : SIZE_MAX;
}

std::size_t FewestCodesByLocalCodes(std::int64_t target) {
  const WeightPath* const path = PathOf(target);
  return path != nullptr ? path->fewest_codes_by_local : SIZE_MAX;
}

std::span<const LaneKernel> CompiledLaneKernels() {
  static const std::vector<LaneKernel> kernels =
      Compiled(std::make_index_sequence<std::size(kKernelTargets)>());
  return kernels;
}

}  // namespace alignment::lane_search
#endif  // HWY_ONCE
