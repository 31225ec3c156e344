/*
 * Runs the whole program in memory: RunProgram reads its input from a MemoryDevice, writes the
 * dialogue and report back to it, and draws its progress on a FakeProgressTerminal. The run tests
 * compare the return value, 0 for success and 1 for failure, with the device's output and its
 * separate error report. The last tests check the wording of error reports and messages without a
 * run.
 */
#include "console/run_program.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/error_report.h"
#include "expected_output.h"
#include "fake_progress_terminal.h"
#include "memory_device.h"

namespace {

// A run whose search is over before a second has passed.
int RunQuickly(MemoryDevice& device) {
  // The terminal ends with this call, so a test that looks at the progress line must make its own.
  FakeProgressTerminal terminal;
  return console::RunProgram(device, terminal);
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

// The scores fit one point for an equal pair and minus one for a differing pair: abc against xyz
// gives -3, and ba rearranged to ab gives 2. ACGT against ACG- has three equal pairs and ends at
// 1, so the gap costs 2. Empty input still counts as a successful run.
INSTANTIATE_TEST_SUITE_P(
    Reports, WholeRun,
    testing::Values(RunCase{"GapPaddedSecond", "ACGT\nACG\n\n", ExpectedOutput("ACGT", "ACG-", "ACG-", "1")},
                    RunCase{"TwoEmptySequencesShowTheInitialBest", "", ExpectedOutput("", "", "", "-9999")},
                    RunCase{"NegativeScoreHasItsSignAfterTheColon", "abc\r\nxyz\r\n\r\n",
                            ExpectedOutput("abc", "xyz", "xyz", "-3")},
                    RunCase{"RearrangedBest", "ab\nba\n\n", ExpectedOutput("ab", "ba", "ab", "2")}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(ProgressOfTheSearch, IsShownWhileItRunsAndGoneBeforeTheReport) {
  // A second passes at every reading of the clock, so every report of the
  // search updates the line, however few passes it reports after.
  FakeProgressTerminal terminal;
  terminal.step_per_reading = 1000;
  const std::string sequence(1000, 'G');
  MemoryDevice device;
  device.input_pieces = {sequence + "\n" + sequence + "\n\n"};
  EXPECT_EQ(console::RunProgram(device, terminal), 0);
  EXPECT_EQ(device.Output(), ExpectedOutput(sequence, sequence, sequence, "1000"));
  // One write must draw the line and another blank it. This is an ASSERT because front() below
  // needs a non-empty list.
  ASSERT_GE(terminal.writes.size(), 2u);
  EXPECT_EQ(terminal.writes.front().rfind("\rCalculando o alinhamento otimo: ", 0), 0u)
      << terminal.writes.front();
  EXPECT_EQ(terminal.Line(), std::string(terminal.Line().size(), ' '));
  EXPECT_EQ(device.error_report, "");
}

// The message of an EInOutError report from the memory device's module, or
// a note of what is wrong with the report.
std::string InOutErrorMessage(const std::string& report) {
  // A malformed report comes back as text that matches no expected message, so the caller's
  // comparison fails and prints the whole report.
  const std::optional<ParsedErrorReport> parsed = ParseErrorReport(report);
  if (!parsed || parsed->class_name != "EInOutError" || parsed->module != "alinhamento") {
    return "malformed: " + report;
  }
  return parsed->message;
}

TEST(FailedRun, AFailedReadWritesTheHeldOutputThenTheReport) {
  MemoryDevice device;
  // The prompt is still held in the buffer when this read fails, so finding it in the output shows
  // that a failed run writes out what it held.
  device.failing_read = 1;
  device.failure_code = platform::error_code::kInputUnavailable;
  EXPECT_EQ(RunQuickly(device), 1);
  EXPECT_EQ(device.Output(), "Digite a 1a. sequencia: ");
  EXPECT_EQ(InOutErrorMessage(device.error_report), "I/O error 104.");
}

TEST(FailedRun, AFailedWriteStopsTheDialogue) {
  MemoryDevice device;
  device.output_kind = platform::OutputKind::CharacterDevice;
  device.input_pieces = {"a\nb\n"};
  // The first prompt is write 1 and the line end after it write 2; the read between them writes
  // nothing.
  device.failing_write = 3;  // the second prompt
  device.failure_code = 101;
  EXPECT_EQ(RunQuickly(device), 1);
  EXPECT_EQ(device.Output(), "Digite a 1a. sequencia: \r\n");
  EXPECT_EQ(InOutErrorMessage(device.error_report), "Disk full.");
}

TEST(FailedRun, AFailureWritingTheLastHeldOutputIsReported) {
  MemoryDevice device;
  device.input_pieces = {"a\nb\n\n"};
  const std::string whole = ExpectedOutput("a", "b", "b", "-1");
  // Full blocks go out during the run and the remainder in one last write, which is the one to
  // fail. With 300 bytes, say, writes 1 and 2 carry 256 bytes and write 3 fails, leaving those 256
  // as the output. This relies on the length not being a multiple of the block size, as there
  // would then be no last write.
  device.failing_write = static_cast<int>(whole.size() / console::kOutputBufferSize) + 1;
  device.failure_code = 28;
  EXPECT_EQ(RunQuickly(device), 1);
  EXPECT_EQ(device.Output(), whole.substr(0, whole.size() / 128 * 128));
  EXPECT_EQ(InOutErrorMessage(device.error_report), "I/O error 28.");
}

TEST(ErrorReport, HasTheClassModuleLocationAndMessageOnTheirLines) {
  // The location is padded to eight upper-case hex digits, and a full stop is added only where the
  // message lacks one.
  EXPECT_EQ(console::FormatErrorReport("EInOutError", "alinhamento.exe", 0x4A3F, "Disk full").View(),
            "Exception EInOutError in module alinhamento.exe at 00004A3F.\r\nDisk full.\r\n\r\n");
  EXPECT_EQ(console::FormatErrorReport("EInOutError", "m", 0xFFFFFFFF, "Ends with a stop.").View(),
            "Exception EInOutError in module m at FFFFFFFF.\r\nEnds with a stop.\r\n\r\n");
}

TEST(ErrorReport, MessagesFollowTheCodeTable) {
  // Codes without a text of their own show their number, read as unsigned: 0xFFFFFFFF must give
  // 4294967295, not -1.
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
      {0xFFFFFFFF, "I/O error 4294967295"},
  };
  for (const auto& [code, message] : table) EXPECT_EQ(console::IoErrorMessage(code).View(), message) << code;
}

}  // namespace
