/*
 * Fills arrays of several element sizes and alignments, passes each through a move construction
 * and a move assignment, and checks that the start is still aligned and the bytes unchanged.
 */
#include "alignment/lanes/aligned_array.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

struct alignas(16) SixteenBytes {
  std::uint8_t bytes[16];
};

template <typename T, std::size_t kAlignment>
void ExpectAlignedAndKept() {
  // With count 0 the element loops do nothing, so only the two alignment checks apply.
  for (const std::size_t count : {0, 1, 3, 16, 17, 1000}) {
    SCOPED_TRACE("count " + std::to_string(count) + ", alignment " + std::to_string(kAlignment));
    alignment::AlignedArray<T, kAlignment> made(count);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made.data()) % kAlignment, 0u);
    // The fill repeats every 251 elements, not at a power of two: element 256 holds 5, so it can't
    // pass for element 0.
    for (std::size_t i = 0; i < count; ++i) std::memset(&made[i], static_cast<int>(i % 251), sizeof(T));
    alignment::AlignedArray<T, kAlignment> moved(std::move(made));
    alignment::AlignedArray<T, kAlignment> assigned;
    assigned = std::move(moved);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(assigned.data()) % kAlignment, 0u);
    for (std::size_t i = 0; i < count; ++i) {
      const auto* byte = reinterpret_cast<const unsigned char*>(&assigned[i]);
      // A wrong byte ends only this instantiation; the test's later ones still run.
      for (std::size_t b = 0; b < sizeof(T); ++b) ASSERT_EQ(byte[b], i % 251) << "element " << i;
    }
  }
}

// Register-wide loads of the sweep's tables and registers rely on the start;
// the elements are smaller, as large as, or larger than the alignment.
TEST(AlignedArray, StartsAlignedAndKeepsItsElementsWhenMoved) {
  ExpectAlignedAndKept<std::int8_t, 64>();
  ExpectAlignedAndKept<std::int32_t, 32>();
  ExpectAlignedAndKept<SixteenBytes, 64>();
  ExpectAlignedAndKept<SixteenBytes, 16>();
  ExpectAlignedAndKept<SixteenBytes, 8>();
}

}  // namespace
