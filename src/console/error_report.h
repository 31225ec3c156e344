// The report written to standard error when the run ends on a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

// Text held in place, cut at `Capacity` bytes: a report must still be made
// when the heap has nothing left to give.
template <std::size_t Capacity>
class BoundedText {
 public:
  BoundedText& Append(std::string_view text) {
    const std::size_t taken = text.size() < Capacity - size_ ? text.size() : Capacity - size_;
    text.copy(text_ + size_, taken);
    size_ += taken;
    return *this;
  }
  std::string_view View() const { return {text_, size_}; }

 private:
  char text_[Capacity];
  std::size_t size_ = 0;
};

// Long enough for any message of the table and "I/O error " with any code.
using ErrorMessage = BoundedText<32>;
// Long enough for the longest file name a system allows, in any encoding.
using ErrorReport = BoundedText<1024>;

// The message for the error code of a failed read or write.
ErrorMessage IoErrorMessage(std::uint32_t code);

// "Exception <class> in module <module> at <location>." and the message on
// lines of their own, the location as eight upper-case hexadecimal digits.
ErrorReport FormatErrorReport(std::string_view class_name, std::string_view module, std::uint32_t location,
                              std::string_view message);

}  // namespace console
