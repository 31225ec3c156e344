// The profile of the targets: every choice that the lane kernels make by
// instruction set, one row a target, and the only place where the kernels
// ask which target they are compiled for. A compiled target without a row
// does not compile, so that none takes a generic path unnoticed.
//
// doc/adding-a-simd-target.md tells what a new target's row takes.

#ifndef ALIGNMENT_LANES_TARGET_PROFILE_ONCE
#define ALIGNMENT_LANES_TARGET_PROFILE_ONCE

#include <cstddef>
#include <cstdint>

#include "hwy/highway.h"

namespace alignment::lane_search {

struct TargetProfile {
  std::int64_t target;
  // A register of one lane, which holds no byte table.
  bool one_lane;
  // One lookup reads a whole register of 64 byte entries (vpermb), or two
  // of them (vpermi2b). Highway offers no 8-bit TableLookupLanes here.
  bool byte_permutes;
  // A choice among tables by a code's higher bits is a masked blend of one
  // operation.
  bool mask_registers;
  // A byte table lookup reads only the low four bits of an index and its
  // eighth, which gives zero (x86's), rather than giving zero from index 16
  // on.
  bool lookups_read_low_bits;
  // A register that holds one value in every lane, made anew at each
  // position, is loaded whole from one made in advance rather than
  // broadcast: on the x86 targets before AVX-512, whose byte broadcast takes
  // a shuffle besides its load, not on AVX-512, whose broadcast from a
  // general register is one operation (doc/performance.md).
  bool loads_filled_registers;
  // The sweep by comparison takes 8-bit chunks of the full length: with
  // AVX-512's 32 registers; with 16, a whole chunk unrolled leaves too few
  // for its windows and running values (doc/performance.md).
  bool compares_in_long_chunks;
  // A blend of bytes is one operation; SSSE3 has none, and a compare's
  // weight is made with an AND and an OR instead.
  bool blends_bytes;
  // How the program's sweep and the bound within one table's codes find the
  // weights (beyond them the bound counts matches, bound_match_counts-inl.h):
  // by table up to `most_codes_by_table` codes, by comparison beyond; but the sweep in
  // 8-bit lanes, from `fewest_codes_by_local` codes on (beyond one table's
  // 16), by codes local to stretches of A. Whichever the benchmark
  // (bench/search_benchmark.cpp, the Alphabet_ runs) found the faster on the
  // target; SIZE_MAX where it was not measured: every pair that the tables
  // take is looked up, and compared beyond.
  std::size_t most_codes_by_table;
  std::size_t fewest_codes_by_local;
};

inline constexpr bool kYes = true;
inline constexpr bool kNo = false;
inline constexpr std::size_t kUnmeasured = SIZE_MAX;

// The x86 rows: the sweep's local codes beat two and four tables and
// comparison. With VBMI, one or two registers of 64 entries beat local
// codes, which beat comparison.
// clang-format off
inline constexpr TargetProfile kTargetProfiles[] = {
    // target      one   permute mask  low   filled long  blend  table        local
    {HWY_AVX3_DL,  kNo,  kYes,   kYes, kYes, kNo,   kYes, kYes,  128,         129},
    {HWY_AVX3,     kNo,  kNo,    kYes, kYes, kNo,   kYes, kYes,  32,          17},
    {HWY_AVX2,     kNo,  kNo,    kNo,  kYes, kYes,  kNo,  kYes,  32,          17},
    {HWY_SSE4,     kNo,  kNo,    kNo,  kYes, kYes,  kNo,  kYes,  32,          17},
    {HWY_SSSE3,    kNo,  kNo,    kNo,  kYes, kYes,  kNo,  kNo,   32,          17},
    {HWY_NEON,     kNo,  kNo,    kNo,  kNo,  kNo,   kNo,  kYes,  kUnmeasured, kUnmeasured},
    {HWY_WASM,     kNo,  kNo,    kNo,  kNo,  kNo,   kNo,  kYes,  kUnmeasured, kUnmeasured},
    {HWY_EMU128,   kNo,  kNo,    kNo,  kNo,  kNo,   kNo,  kYes,  kUnmeasured, kUnmeasured},
    {HWY_SCALAR,   kYes, kNo,    kNo,  kNo,  kNo,   kNo,  kYes,  kUnmeasured, kUnmeasured},
};
// clang-format on

// The target's row; none where it has no row.
constexpr const TargetProfile* ProfileRow(std::int64_t target) {
  for (const TargetProfile& row : kTargetProfiles) {
    if (row.target == target) return &row;
  }
  return nullptr;
}

constexpr bool HasProfile(std::int64_t target) {
  for (const TargetProfile& row : kTargetProfiles) {
    if (row.target == target) return true;
  }
  return false;
}

constexpr std::int64_t ProfiledTargets() {
  std::int64_t profiled = 0;
  for (const TargetProfile& row : kTargetProfiles) profiled |= row.target;
  return profiled;
}
static_assert((HWY_TARGETS & ~ProfiledTargets()) == 0,
              "every compiled instruction set has a row in kTargetProfiles");

}  // namespace alignment::lane_search

#endif  // ALIGNMENT_LANES_TARGET_PROFILE_ONCE

// Included once for each target by the kernel's -inl.h files.
#if defined(ALIGNMENT_LANES_TARGET_PROFILE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ALIGNMENT_LANES_TARGET_PROFILE_INL_H_
#undef ALIGNMENT_LANES_TARGET_PROFILE_INL_H_
#else
#define ALIGNMENT_LANES_TARGET_PROFILE_INL_H_
#endif

// The choices that select code the other targets cannot compile: their
// instructions, or types of another shape.
#undef ALIGNMENT_LANES_ONE_LANE
#undef ALIGNMENT_LANES_BYTE_PERMUTES
#undef ALIGNMENT_LANES_SWIZZLES
#define ALIGNMENT_LANES_ONE_LANE (HWY_TARGET == HWY_SCALAR)
#define ALIGNMENT_LANES_BYTE_PERMUTES (HWY_TARGET == HWY_AVX3_DL)
// TableLookupBytesOr0 by WASM's swizzle: Highway 1.0 looks the bytes up one
// at a time there, for engines that once lacked it.
#define ALIGNMENT_LANES_SWIZZLES (HWY_TARGET == HWY_WASM)

// Constants alone: no code here that the target's instructions compile.
namespace alignment::lane_search {
namespace HWY_NAMESPACE {
namespace {

static_assert(HasProfile(HWY_TARGET), "the target has a row in kTargetProfiles");
constexpr TargetProfile kProfile = *ProfileRow(HWY_TARGET);
static_assert(kProfile.one_lane == ALIGNMENT_LANES_ONE_LANE &&
                  kProfile.byte_permutes == ALIGNMENT_LANES_BYTE_PERMUTES,
              "the target's row and its choices of code agree");

constexpr bool kHasTableLookups = !kProfile.one_lane;
constexpr bool kHasBytePermutes = kProfile.byte_permutes;
constexpr bool kHasMaskRegisters = kProfile.mask_registers;
constexpr bool kLookupsReadLowBits = kProfile.lookups_read_low_bits;
constexpr bool kLoadsFilledRegisters = kProfile.loads_filled_registers;
constexpr bool kComparesInLongChunks = kProfile.compares_in_long_chunks;
constexpr bool kBlendsBytes = kProfile.blends_bytes;
// The vectors after a group of the bound's states that states q + 1 and
// q + 2 of their last lanes reach: one, but for one-lane vectors.
constexpr std::size_t kBoundReach = kProfile.one_lane ? 2 : 1;

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace alignment::lane_search

#endif  // ALIGNMENT_LANES_TARGET_PROFILE_INL_H_
