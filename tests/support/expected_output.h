// The bytes a run must write, as the unit tests and the fuzz targets expect
// them: the report lines, the whole output of a run with output held, and
// the parts of an error report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kFirstPrompt = "Digite a 1a. sequencia: ";
inline constexpr std::string_view kSecondPrompt = "Digite a 2a. sequencia: ";

// The thirteen report lines, each without its line end.
inline std::vector<std::string> ExpectedReportLines(const std::string& first,
                                                    const std::string& padded_second, const std::string& best,
                                                    const std::string& score) {
  const std::string frame(43, '-');
  return {frame,
          "!        R  E  S  U  L  T  A  D  O        !",
          frame,
          "",
          "1a. sequencia: " + first,
          "2a. sequencia: " + padded_second,
          frame,
          "",
          "Alinhamento otimo entre a 1a. e a 2a. sequencia",
          "1a. sequencia: " + first,
          "2a. sequencia: " + best,
          "",
          "Pontuacao obtida com o alinhamento :" + score};
}

// All a run writes to standard output: the two prompts, each followed by the
// empty line written once it is answered, then the report.
inline std::string ExpectedOutput(const std::string& first, const std::string& padded_second,
                                  const std::string& best, const std::string& score) {
  std::string output = std::string(kFirstPrompt) + "\r\n" + std::string(kSecondPrompt) + "\r\n";
  for (const std::string& line : ExpectedReportLines(first, padded_second, best, score))
    output += line + "\r\n";
  return output;
}

// An error report taken apart: "Exception <class_name> in module <module> at
// <location>." and the message on lines of their own.
struct ParsedErrorReport {
  std::string class_name;
  std::string module;
  std::string location;  // eight upper-case hexadecimal digits
  std::string message;   // with its full stop
};

// The parts of `report`, or nothing when it is not in the report's format.
inline std::optional<ParsedErrorReport> ParseErrorReport(std::string_view report) {
  constexpr std::string_view kException = "Exception ";
  constexpr std::string_view kInModule = " in module ";
  constexpr std::string_view kAt = " at ";
  constexpr std::string_view kLineEnd = "\r\n";
  constexpr std::size_t kLocationDigits = 8;
  if (report.substr(0, kException.size()) != kException) return std::nullopt;
  const std::size_t class_end = report.find(kInModule);
  const std::size_t first_line_end = report.find(kLineEnd);
  if (class_end == std::string_view::npos || first_line_end == std::string_view::npos) return std::nullopt;
  const std::size_t location_start = first_line_end - 1 - kLocationDigits;
  if (first_line_end < class_end + kInModule.size() + kAt.size() + kLocationDigits + 1 ||
      report.substr(location_start - kAt.size(), kAt.size()) != kAt || report[first_line_end - 1] != '.') {
    return std::nullopt;
  }
  ParsedErrorReport parsed;
  parsed.class_name = report.substr(kException.size(), class_end - kException.size());
  const std::size_t module_start = class_end + kInModule.size();
  parsed.module = report.substr(module_start, location_start - kAt.size() - module_start);
  parsed.location = report.substr(location_start, kLocationDigits);
  if (parsed.location.find_first_not_of("0123456789ABCDEF") != std::string::npos) return std::nullopt;
  const std::string_view rest = report.substr(first_line_end + kLineEnd.size());
  constexpr std::string_view kEnd = "\r\n\r\n";
  if (rest.size() < kEnd.size() || rest.substr(rest.size() - kEnd.size()) != kEnd) return std::nullopt;
  parsed.message = rest.substr(0, rest.size() - kEnd.size());
  if (parsed.message.find(kLineEnd) != std::string::npos) return std::nullopt;
  return parsed;
}
