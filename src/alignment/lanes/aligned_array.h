// An array whose first element starts a SIMD register's worth of memory.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace alignment {

// `count` elements of T from a start aligned to kAlignment bytes, a
// register's width, so that a register-wide load of them never crosses a
// cache line. A plain buffer: an element type aligned beyond the
// allocator's own would need the aligned operator new, of a later C++
// runtime than the program otherwise asks for. Not copied, as its start
// points into its own buffer.
template <typename T, std::size_t kAlignment>
class AlignedArray {
  static_assert(std::is_trivially_copyable_v<T>);
  // Elements past `count` that hold the room to align the start.
  static constexpr std::size_t kSlack = (kAlignment + sizeof(T) - 1) / sizeof(T);

 public:
  AlignedArray() : AlignedArray(0) {}
  explicit AlignedArray(std::size_t count) : buffer_(count + kSlack) {
    void* start = buffer_.data();
    std::size_t room = buffer_.size() * sizeof(T);
    start_ = static_cast<T*>(std::align(kAlignment, count * sizeof(T), start, room));
  }
  AlignedArray(AlignedArray&&) = default;
  AlignedArray& operator=(AlignedArray&&) = default;

  T* data() { return start_; }
  const T* data() const { return start_; }
  T& operator[](std::size_t i) { return start_[i]; }
  const T& operator[](std::size_t i) const { return start_[i]; }

 private:
  std::vector<T> buffer_;
  T* start_;
};

}  // namespace alignment
