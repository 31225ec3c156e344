/*
 * Builds the text of a failure report in fixed-size buffers. IoErrorMessage turns a code into a
 * message by table, falling back to the number itself; FormatErrorReport sets a message after the
 * class, module and address.
 */
#include "console/error_report.h"

#include <cstdio>

#include "platform/platform.h"

namespace console {
namespace {

struct CodeMessage {
  std::uint32_t code;
  std::string_view message;
};

constexpr CodeMessage kMessages[] = {
    {platform::error_code::kFileNotFound, "File not found"},
    {platform::error_code::kInvalidFilename, "Invalid filename"},
    {platform::error_code::kTooManyOpenFiles, "Too many open files"},
    {platform::error_code::kAccessDenied, "File access denied"},
    {platform::error_code::kReadBeyondEndOfFile, "Read beyond end of file"},
    {platform::error_code::kDiskFull, "Disk full"},
    {platform::error_code::kInvalidNumericInput, "Invalid numeric input"},
};

// A file name longer than any system allows is cut, so that the report still
// ends as it must.
constexpr std::size_t kLongestModule = 768;

}  // namespace

ErrorMessage IoErrorMessage(std::uint32_t code) {
  ErrorMessage message;
  for (const CodeMessage& entry : kMessages) {
    if (entry.code == code) return message.Append(entry.message);
  }
  // Room for the ten digits of the largest 32-bit code, 4294967295, and the terminating null.
  char digits[11];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(code));
  return message.Append("I/O error ").Append(digits);
}

ErrorReport FormatErrorReport(std::string_view class_name, std::string_view module, std::uint32_t location,
                              std::string_view message) {
  // Eight digits and the null: location 0x1A2B becomes 00001A2B.
  char address[9];
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(location));
  ErrorReport report;
  report.Append("Exception ")
      .Append(class_name)
      .Append(" in module ")
      .Append(module.substr(0, kLongestModule));
  report.Append(" at ").Append(address).Append(".\r\n").Append(message);
  // "Disk full" gains a full stop, while a message that ends in one keeps just that. Emptiness is
  // tested first because back() needs a character.
  if (message.empty() || message.back() != '.') report.Append(".");
  report.Append("\r\n\r\n");
  return report;
}

}  // namespace console
