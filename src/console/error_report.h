// The report written to standard error when the run ends on a failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The message for the error code of a failed read or write.
std::string IoErrorMessage(std::uint32_t code);

// "Exception <class> in module <module> at <location>." and the message on
// lines of their own, the location as eight upper-case hexadecimal digits.
std::string FormatErrorReport(std::string_view class_name, std::string_view module, std::uint32_t location,
                              std::string_view message);

}  // namespace console
