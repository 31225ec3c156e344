// The lane search's kernel: the sweep of pass states side by side in SIMD
// lanes.
//
// Each target's code is in the -inl.h files that this file includes once
// for each target: search_lanes_pair-inl.h (the pair in lanes and its
// weights), search_lanes_sweep-inl.h (the sweep) and
// search_lanes_bound-inl.h (the states' bounds), over the profile of the
// targets' choices in target_profile-inl.h. Below them, the table of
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
#if !ALIGNMENT_LANES_ONE_LANE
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
    kernels.push_back({entry.name, entry.needs, entry.lanes, code[i].sweep, code[i].bound, code[i].sweeps,
                       code[i].narrow_lanes});
  }
  return kernels;
}

}  // namespace

std::span<const LaneKernel> CompiledLaneKernels() {
  static const std::vector<LaneKernel> kernels =
      Compiled(std::make_index_sequence<std::size(kKernelTargets)>());
  return kernels;
}

}  // namespace alignment::lane_search
#endif  // HWY_ONCE
