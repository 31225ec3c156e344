// How much of the heavy test tables a build runs. The optimised builds run
// every case; builds whose code runs many times slower (unoptimised, or
// instrumented by the sanitizers) run a sample that still spans each table,
// since the faults they look for (failed assertions, undefined behaviour,
// bad memory accesses) show on any case that reaches the code. The build
// sets ALINHAMENTO_TEST_SCALE (tests/CMakeLists.txt).
#pragma once

#include <algorithm>
#include <cstddef>

#ifndef ALINHAMENTO_TEST_SCALE
#define ALINHAMENTO_TEST_SCALE 1
#endif

namespace test_scale {

// One case in kDivisor of a heavy table runs.
inline constexpr std::size_t kDivisor = ALINHAMENTO_TEST_SCALE;
static_assert(kDivisor >= 1, "ALINHAMENTO_TEST_SCALE is a divisor of the tables, 1 or more");

// Whether this build runs every case of every table, and the long pairs on
// every kernel rather than on the one the program chooses.
inline constexpr bool kEveryCase = kDivisor == 1;

// How many of `full` cases drawn one after another (random pairs, say) this
// build draws: never none.
constexpr std::size_t Count(std::size_t full) { return std::max<std::size_t>(1, full / kDivisor); }

// Whether case `index` of an enumerated table runs here: every kDivisor-th
// one, so that the sample reaches the end of the table (its longest
// strings, its last alphabet) as well as its start.
constexpr bool Sampled(std::size_t index) { return index % kDivisor == 0; }

}  // namespace test_scale
