/*
 * Drives ConsoleStreams over a MemoryDevice that hands out prepared input pieces, records writes,
 * counts reads and can fail a chosen call. Two parameterised suites each run a table of cases
 * through one test body: the first compares the lines read, the second the device's writes after
 * every step of a session. Single tests cover the number of device reads, discarded lines and
 * failures. The device is set up before the streams are built on it, and the tests then look at
 * the device itself to see what passed through.
 */
#include "console/console_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_device.h"

namespace {

using console::ConsoleFailure;
using console::ConsoleStreams;
using platform::OutputKind;

// The length of expected_lines also sets how many reads are made, so empty strings at its end
// stand for reads past the end of the data.
struct LineCase {
  const char* name;
  std::vector<std::string> input_pieces;
  std::vector<std::string> expected_lines;  // one per read, in order
};

class LineReading : public testing::TestWithParam<LineCase> {};

TEST_P(LineReading, YieldsTheLinesInOrder) {
  MemoryDevice device;
  device.input_pieces = GetParam().input_pieces;
  ConsoleStreams streams(device);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < GetParam().expected_lines.size(); ++i) {
    // The string starts non-empty to show that ReadLine replaces it: if an empty line left it
    // untouched, or text were appended, "left over" would turn up in the result.
    std::string line = "left over";
    streams.ReadLine(&line);
    lines.push_back(line);
  }
  EXPECT_EQ(lines, GetParam().expected_lines);
}

const std::string kLongLine(200000, 'G');  // several input blocks

// Byte 26 drops the rest of its line only, even across pieces: "e\x1a", "f", "\ng" loses the f and
// goes on with g. Literals are broken after \x1a because a hex escape takes in every hex digit
// that follows, so "\x1aCD" would be a single escape. The case with a zero byte passes its length,
// 9 with the line feed and 8 without, since a string built from a plain literal would stop at that
// byte.
INSTANTIATE_TEST_SUITE_P(
    Rules, LineReading,
    testing::Values(LineCase{"LineFeedEndsALine", {"ACGT\nACG\n"}, {"ACGT", "ACG", ""}},
                    LineCase{"CarriageReturnLineFeedEndsALine", {"ACGT\r\nACG\r\n"}, {"ACGT", "ACG", ""}},
                    LineCase{"LoneCarriageReturnIsDropped", {"AC\rGT\nx\r\r\n"}, {"ACGT", "x"}},
                    LineCase{"CarriageReturnAtTheEndOfTheDataIsDropped", {"AB\r"}, {"AB", ""}},
                    LineCase{"RunsOfCarriageReturnsAmongCharacters",
                             {"A" + std::string(13, '\r') + "B" + std::string(8, '\r') + "C" +
                              std::string(17, '\r') + "D\r\n" + std::string(9, '\r') + "\n"},
                             {"ABCD", ""}},
                    LineCase{"Byte26EndsTheLineAndDiscardsItsRest",
                             {std::string("AB\x1a"
                                          "CD\nEF\n")},
                             {"AB", "EF", ""}},
                    LineCase{"Byte26InALaterLineOfTheSameBlockEndsThatLineOnly",
                             {std::string("AB\nCD\x1a"
                                          "EF\nGH\n")},
                             {"AB", "CD", "GH", ""}},
                    LineCase{"Byte26AtTheStartGivesAnEmptyLine", {std::string("\x1a\x1a\nEF\n")}, {"", "EF"}},
                    LineCase{"Byte26ThenTheEndOfTheData",
                             {std::string("AB\x1a"
                                          "CD")},
                             {"AB", "", ""}},
                    LineCase{"SpacesGapsAndHighBytesAreKept",
                             {std::string("  -\xff\x80 \0z\n", 9)},
                             {std::string("  -\xff\x80 \0z", 8)}},
                    LineCase{"TheEndOfTheDataEndsTheLastLine", {"abc"}, {"abc", "", ""}},
                    LineCase{"EmptyInputGivesEmptyLines", {}, {"", "", ""}},
                    LineCase{"LinesAndLineEndsSplitAcrossReads",
                             {"ab", "c\r", "\nd", "e\x1a", "f", "\ng"},
                             {"abc", "de", "g", ""}},
                    LineCase{"ALongLineIsReadWhole", {kLongLine + "\nA\n"}, {kLongLine, "A"}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(LineReadingAtTheEnd, LaterReadsReturnAtOnceWithoutAskingTheDevice) {
  MemoryDevice device;
  device.input_pieces = {"last"};
  ConsoleStreams streams(device);
  std::string line;
  streams.ReadLine(&line);
  EXPECT_EQ(line, "last");
  // "last" has no line feed, so the first ReadLine had to meet the end of the data to finish it.
  // The count taken here includes that, and the three later calls must not add to it.
  const int reads_at_end = device.reads;
  for (int i = 0; i < 3; ++i) {
    streams.ReadLine(&line);
    EXPECT_EQ(line, "");
  }
  EXPECT_EQ(device.reads, reads_at_end);
}

TEST(LineReadingInBlocks, AMegabyteLineTakesFewReads) {
  MemoryDevice device;
  device.input_pieces = {std::string(1 << 20, 'T') + "\n"};
  ConsoleStreams streams(device);
  std::string line;
  streams.ReadLine(&line);
  EXPECT_EQ(line.size(), std::size_t{1} << 20);
  // Twenty reads for 1,048,577 bytes means over 52,000 bytes a read on average; fetching 128 bytes
  // at a time would take more than 8,000 reads.
  EXPECT_LE(device.reads, 20);
}

TEST(LineReadingDiscard, ANullLineDiscardsOneLine) {
  MemoryDevice device;
  device.input_pieces = {"closing\nnext\n"};
  ConsoleStreams streams(device);
  // The line feed has to be consumed along with "closing"; otherwise the next read would give an
  // empty line instead of "next".
  streams.ReadLine(nullptr);
  std::string line;
  streams.ReadLine(&line);
  EXPECT_EQ(line, "next");
}

// One step of a session with the streams.
struct Step {
  // Only kWrite and kWriteLine use the text; the other steps carry an empty one.
  enum Kind { kWrite, kWriteLine, kRead, kFinish } kind;
  std::string text;
};

// Entry i of writes_after_step lists everything written since the start, not just what step i
// added. It needs an entry for each step, because the test indexes it without a bounds check.
struct OutputCase {
  const char* name;
  OutputKind kind;
  std::vector<Step> steps;
  // The device's writes after each step, all steps long.
  std::vector<std::vector<std::string>> writes_after_step;
};

class OutputBuffering : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputBuffering, PassesWritesOnAsTheStreamKindRequires) {
  MemoryDevice device;
  device.output_kind = GetParam().kind;
  // One line is enough, as no case has more than one kRead step.
  device.input_pieces = {"typed\n"};
  ConsoleStreams streams(device);
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    switch (step.kind) {
      case Step::kWrite:
        streams.Write(step.text);
        break;
      case Step::kWriteLine:
        streams.WriteLine(step.text);
        break;
      case Step::kRead:
        streams.ReadLine(nullptr);
        break;
      case Step::kFinish:
        streams.Finish();
        break;
    }
    // Comparing after each step, not just at the end, pins down when bytes reach the device and
    // how they are cut into writes.
    EXPECT_EQ(device.writes, GetParam().writes_after_step[i]) << "after step " << i;
  }
}

const std::string k100(100, 'x');
const std::string k300(300, 'y');

// For a file, 100 + 100 bytes send one block of 128 and hold 72. The next 300 give 56 to fill that
// block, then a block of 128, and the last 116 wait for Finish. A line of 126 characters plus its
// two-byte end makes exactly 128, so it leaves at once and Finish adds no empty write. A read does
// not push out a held prompt. For a character device nothing is held, yet 300 bytes still go as
// 128, 128 and 44.
INSTANTIATE_TEST_SUITE_P(
    Rules, OutputBuffering,
    testing::Values(
        OutputCase{
            "FileHoldsOutputUntilTheEnd",
            OutputKind::FileOrPipe,
            {{Step::kWrite, "Digite: "}, {Step::kRead, ""}, {Step::kWriteLine, ""}, {Step::kFinish, ""}},
            {{}, {}, {}, {"Digite: \r\n"}}},
        OutputCase{"FileWritesFullBlocksOf128Bytes",
                   OutputKind::FileOrPipe,
                   {{Step::kWrite, k100}, {Step::kWrite, k100}, {Step::kWrite, k300}, {Step::kFinish, ""}},
                   {{},
                    {(k100 + k100).substr(0, 128)},
                    {(k100 + k100).substr(0, 128), (k100 + k100).substr(128) + k300.substr(0, 56),
                     k300.substr(56, 128)},
                    {(k100 + k100).substr(0, 128), (k100 + k100).substr(128) + k300.substr(0, 56),
                     k300.substr(56, 128), k300.substr(184)}}},
        OutputCase{"LineEndCompletingABlockGoesOutWithIt",
                   OutputKind::FileOrPipe,
                   {{Step::kWriteLine, std::string(126, 'z')}, {Step::kFinish, ""}},
                   {{std::string(126, 'z') + "\r\n"}, {std::string(126, 'z') + "\r\n"}}},
        OutputCase{
            "CharacterDevicePassesEachOperationOnAtOnce",
            OutputKind::CharacterDevice,
            {{Step::kWrite, "Digite: "}, {Step::kRead, ""}, {Step::kWriteLine, ""}, {Step::kWriteLine, "ab"}},
            {{"Digite: "}, {"Digite: "}, {"Digite: ", "\r\n"}, {"Digite: ", "\r\n", "ab\r\n"}}},
        OutputCase{"CharacterDeviceStillCutsLongWritesIntoBlocks",
                   OutputKind::CharacterDevice,
                   {{Step::kWrite, k300}},
                   {{k300.substr(0, 128), k300.substr(128, 128), k300.substr(256)}}}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST(StreamFailures, AFailedWriteThrowsItsCodeAndACodeLocation) {
  MemoryDevice device;
  device.output_kind = OutputKind::CharacterDevice;
  // Device writes count from 1. A character device gets each Write at once, so "first" passes and
  // the failure must surface in the very call that sends "second".
  device.failing_write = 2;
  device.failure_code = 101;
  ConsoleStreams streams(device);
  streams.Write("first");
  try {
    streams.Write("second");
    // FAIL returns from the test and throws nothing, so the handler below cannot mistake it for
    // the expected failure.
    FAIL() << "the failed write went unnoticed";
  } catch (const ConsoleFailure& failure) {
    EXPECT_EQ(failure.code, 101u);
    EXPECT_NE(failure.location, 0u);
  }
}

TEST(StreamFailures, AnOutputOfUnknownKindFailsTheFirstWrite) {
  MemoryDevice device;
  device.output_kind_error = platform::error_code::kOutputUnavailable;
  // Construction stands outside the try block: the error must wait for the first write, where it
  // is thrown even though "prompt" is far too short to fill a block.
  ConsoleStreams streams(device);
  try {
    streams.Write("prompt");
    FAIL() << "an output of unknown kind was written to";
  } catch (const ConsoleFailure& failure) {
    EXPECT_EQ(failure.code, platform::error_code::kOutputUnavailable);
  }
  EXPECT_TRUE(device.writes.empty());
}

TEST(StreamFailures, AFailedReadThrowsItsCode) {
  MemoryDevice device;
  device.failing_read = 1;
  device.failure_code = platform::error_code::kInputUnavailable;
  ConsoleStreams streams(device);
  std::string line;
  try {
    streams.ReadLine(&line);
    FAIL() << "the failed read went unnoticed";
  } catch (const ConsoleFailure& failure) {
    EXPECT_EQ(failure.code, platform::error_code::kInputUnavailable);
  }
}

TEST(StreamFailures, TheFinalWriteIsCheckedToo) {
  MemoryDevice device;
  device.failing_write = 1;
  device.failure_code = 28;
  ConsoleStreams streams(device);
  // These four bytes stay in the buffer, so this call must not throw; the device's first write,
  // the failing one, happens inside Finish.
  streams.Write("held");
  EXPECT_THROW(streams.Finish(), ConsoleFailure);
}

}  // namespace
