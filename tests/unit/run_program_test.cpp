#include "console/run_program.h"

#include <gtest/gtest.h>

#include <string>

#include "console/error_report.h"
#include "fake_progress_terminal.h"
#include "memory_device.h"

namespace {

std::string ReportFor(const std::string& first, const std::string& padded_second, const std::string& best,
                      const std::string& score) {
  const std::string frame = "-------------------------------------------\r\n";
  return "Digite a 1a. sequencia: \r\nDigite a 2a. sequencia: \r\n" + frame +
         "!        R  E  S  U  L  T  A  D  O        !\r\n" + frame + "\r\n" + "1a. sequencia: " + first +
         "\r\n" + "2a. sequencia: " + padded_second + "\r\n" + frame + "\r\n" +
         "Alinhamento otimo entre a 1a. e a 2a. sequencia\r\n" + "1a. sequencia: " + first + "\r\n" +
         "2a. sequencia: " + best + "\r\n\r\n" + "Pontuacao obtida com o alinhamento :" + score + "\r\n";
}

// A run whose search is over before a second has passed.
int RunQuickly(MemoryDevice& device) {
  FakeProgressTerminal terminal;
  return RunProgram(device, terminal);
}

struct RunCase {
  const char* name;
  std::string input;
  std::string expected_output;
};

class WholeRun : public testing::TestWithParam<RunCase> {};

TEST_P(WholeRun, WritesTheDialogueAndTheReportAndSucceeds) {
  MemoryDevice device;
  device.input_pieces = {GetParam().input};
  EXPECT_EQ(RunQuickly(device), 0);
  EXPECT_EQ(device.Output(), GetParam().expected_output);
  EXPECT_EQ(device.error_report, "");
}

INSTANTIATE_TEST_SUITE_P(
    Reports, WholeRun,
    testing::Values(RunCase{"GapPaddedSecond", "ACGT\nACG\n\n", ReportFor("ACGT", "ACG-", "ACG-", "1")},
                    RunCase{"TwoEmptySequencesShowTheInitialBest", "", ReportFor("", "", "", "-9999")},
                    RunCase{"NegativeScoreHasItsSignAfterTheColon", "abc\r\nxyz\r\n\r\n",
                            ReportFor("abc", "xyz", "xyz", "-3")},
                    RunCase{"RearrangedBest", "ab\nba\n\n", ReportFor("ab", "ba", "ab", "2")}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(ProgressOfTheSearch, IsShownWhileItRunsAndGoneBeforeTheReport) {
  // A second passes at every reading of the clock, so every report of the
  // search updates the line, however few passes it reports after.
  FakeProgressTerminal terminal;
  terminal.step_per_reading = 1000;
  const std::string sequence(1000, 'G');
  MemoryDevice device;
  device.input_pieces = {sequence + "\n" + sequence + "\n\n"};
  EXPECT_EQ(RunProgram(device, terminal), 0);
  EXPECT_EQ(device.Output(), ReportFor(sequence, sequence, sequence, "1000"));
  ASSERT_GE(terminal.writes.size(), 2u);
  EXPECT_EQ(terminal.writes.front().rfind("\rCalculando o alinhamento otimo: ", 0), 0u) << terminal.writes.front();
  EXPECT_EQ(terminal.Line(), std::string(terminal.Line().size(), ' '));
  EXPECT_EQ(device.error_report, "");
}

// The message of an EInOutError report from the memory device's module, or
// a note of what is wrong with the report.
std::string InOutErrorMessage(const std::string& report) {
  const std::string head = "Exception EInOutError in module alinhamento at ";
  const std::size_t location_end = head.size() + 8;
  if (report.compare(0, head.size(), head) != 0 || report.size() < location_end + 7)
    return "malformed: " + report;
  for (std::size_t i = head.size(); i < location_end; ++i) {
    if (std::string_view("0123456789ABCDEF").find(report[i]) == std::string_view::npos)
      return "bad location: " + report;
  }
  if (report.compare(location_end, 3, ".\r\n") != 0 ||
      report.compare(report.size() - 4, 4, "\r\n\r\n") != 0) {
    return "malformed: " + report;
  }
  return report.substr(location_end + 3, report.size() - location_end - 7);
}

TEST(FailedRun, AFailedReadWritesTheHeldOutputThenTheReport) {
  MemoryDevice device;
  device.failing_read = 1;
  device.failure_code = platform::kInputUnavailable;
  EXPECT_EQ(RunQuickly(device), 1);
  EXPECT_EQ(device.Output(), "Digite a 1a. sequencia: ");
  EXPECT_EQ(InOutErrorMessage(device.error_report), "I/O error 104.");
}

TEST(FailedRun, AFailedWriteStopsTheDialogue) {
  MemoryDevice device;
  device.output_kind = platform::OutputKind::CharacterDevice;
  device.input_pieces = {"a\nb\n"};
  device.failing_write = 3;  // the second prompt
  device.failure_code = 101;
  EXPECT_EQ(RunQuickly(device), 1);
  EXPECT_EQ(device.Output(), "Digite a 1a. sequencia: \r\n");
  EXPECT_EQ(InOutErrorMessage(device.error_report), "Disk full.");
}

TEST(FailedRun, AFailureWritingTheLastHeldOutputIsReported) {
  MemoryDevice device;
  device.input_pieces = {"a\nb\n\n"};
  const std::string whole = ReportFor("a", "b", "b", "-1");
  device.failing_write = static_cast<int>(whole.size() / console::kOutputBufferSize) + 1;
  device.failure_code = 28;
  EXPECT_EQ(RunQuickly(device), 1);
  EXPECT_EQ(device.Output(), whole.substr(0, whole.size() / 128 * 128));
  EXPECT_EQ(InOutErrorMessage(device.error_report), "I/O error 28.");
}

TEST(ErrorReport, HasTheClassModuleLocationAndMessageOnTheirLines) {
  EXPECT_EQ(console::FormatErrorReport("EInOutError", "alinhamento.exe", 0x4A3F, "Disk full"),
            "Exception EInOutError in module alinhamento.exe at 00004A3F.\r\nDisk full.\r\n\r\n");
  EXPECT_EQ(console::FormatErrorReport("EInOutError", "m", 0xFFFFFFFF, "Ends with a stop."),
            "Exception EInOutError in module m at FFFFFFFF.\r\nEnds with a stop.\r\n\r\n");
}

TEST(ErrorReport, MessagesFollowTheCodeTable) {
  const std::pair<std::uint32_t, const char*> table[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {104, "I/O error 104"},
      {105, "I/O error 105"},
      {32, "I/O error 32"},
      {0, "I/O error 0"},
      {1117, "I/O error 1117"},
  };
  for (const auto& [code, message] : table) EXPECT_EQ(console::IoErrorMessage(code), message) << code;
}

}  // namespace
