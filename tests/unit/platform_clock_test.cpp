// The platform's clock against the standard library's steady clock: the
// progress line reckons its delay, its interval and the time left in its
// milliseconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/platform.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::int64_t MillisecondsBetween(steady_clock::time_point from, steady_clock::time_point to) {
  return std::chrono::duration_cast<milliseconds>(to - from).count();
}

TEST(MonotonicMilliseconds, AdvanceAThousandASecond) {
  // Each reading of the platform's clock lies between two of the steady
  // clock's, so the platform's interval holds the inner steady one and lies
  // within the outer one, however long the process waits to run between
  // the readings. The margin takes the coarse clock's ticks (a few
  // milliseconds on Linux, up to 16 on Windows) and a tenth for drift.
  const steady_clock::time_point outer_start = steady_clock::now();
  const std::uint64_t start = platform::MonotonicMilliseconds();
  const steady_clock::time_point inner_start = steady_clock::now();
  while (MillisecondsBetween(inner_start, steady_clock::now()) < 1000) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  const steady_clock::time_point inner_end = steady_clock::now();
  const std::uint64_t end = platform::MonotonicMilliseconds();
  const steady_clock::time_point outer_end = steady_clock::now();
  ASSERT_GE(end, start);
  const auto advanced = static_cast<double>(end - start);
  constexpr double kTicks = 50;
  EXPECT_GE(advanced, 0.9 * static_cast<double>(MillisecondsBetween(inner_start, inner_end)) - kTicks);
  EXPECT_LE(advanced, 1.1 * static_cast<double>(MillisecondsBetween(outer_start, outer_end)) + kTicks);
}

}  // namespace
