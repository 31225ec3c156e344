#include "console/error_report.h"

#include <cstdio>

namespace console {
namespace {

struct CodeMessage {
  std::uint32_t code;
  std::string_view message;
};

constexpr CodeMessage kMessages[] = {
    {2, "File not found"},          {3, "Invalid filename"},          {4, "Too many open files"},
    {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
    {106, "Invalid numeric input"},
};

}  // namespace

std::string IoErrorMessage(std::uint32_t code) {
  for (const CodeMessage& entry : kMessages) {
    if (entry.code == code) return std::string(entry.message);
  }
  return "I/O error " + std::to_string(code);
}

std::string FormatErrorReport(std::string_view class_name, std::string_view module, std::uint32_t location,
                              std::string_view message) {
  char address[9];
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(location));
  std::string report;
  report.append("Exception ").append(class_name).append(" in module ").append(module);
  report.append(" at ").append(address).append(".\r\n").append(message);
  if (message.empty() || message.back() != '.') report.push_back('.');
  report.append("\r\n\r\n");
  return report;
}

}  // namespace console
