#include "console/search_progress.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_progress_terminal.h"

namespace {

using console::kProgressDelayMilliseconds;
using console::kProgressIntervalMilliseconds;
using console::ProgressText;
using console::SearchProgressLine;

struct TextCase {
  const char* name;
  std::uint64_t elapsed_milliseconds;
  std::size_t done;
  std::size_t total;
  const char* expected;
};

class ProgressTexts : public testing::TestWithParam<TextCase> {};

TEST_P(ProgressTexts, GiveTheShareDoneRoundedDownAndTheTimeLeftRoundedUp) {
  EXPECT_EQ(ProgressText(GetParam().elapsed_milliseconds, GetParam().done, GetParam().total),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Estimates, ProgressTexts,
    testing::Values(
        TextCase{"AQuarterInOneSecond", 1000, 1, 4, "Calculando o alinhamento otimo: 25% (faltam 3 s)"},
        TextCase{"HalfwayExactly", 2000, 50, 100, "Calculando o alinhamento otimo: 50% (faltam 2 s)"},
        // 3000 ms * 63 / 37 = 5108 ms.
        TextCase{"APartSecondCountsWhole", 3000, 37, 100, "Calculando o alinhamento otimo: 37% (faltam 6 s)"},
        TextCase{"TwoThirdsIsNotRoundedUp", 1000, 2, 3, "Calculando o alinhamento otimo: 66% (faltam 1 s)"},
        TextCase{"NearlyDoneStillHasASecondLeft", 90000, 99999, 100000,
                 "Calculando o alinhamento otimo: 99% (faltam 1 s)"},
        TextCase{"HardlyBegun", 2000, 1, 1000, "Calculando o alinhamento otimo: 0% (faltam 1998 s)"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

constexpr std::size_t kTotal = 100000;

// A search that reports after every pass, `pass_milliseconds` apart, from
// the time the line was made until `until` (exclusive) on the clock.
void ReportPasses(SearchProgressLine& line, FakeProgressTerminal& terminal, std::uint64_t pass_milliseconds,
                  std::uint64_t until) {
  for (std::size_t done = 1; terminal.now < until && done < kTotal; ++done) {
    terminal.now += pass_milliseconds;
    line.PassesDone(done, kTotal);
  }
}

TEST(SearchProgressLine, IsSilentForTheFirstSecondThenShowsTheProgress) {
  FakeProgressTerminal terminal;
  terminal.now = 5000;  // the clock's start is not the search's
  SearchProgressLine line(terminal);
  for (std::size_t done = 1; done < 100; ++done) {
    terminal.now = 5000 + done * 10;
    line.PassesDone(done, 200);
  }
  EXPECT_TRUE(terminal.writes.empty());
  terminal.now = 5000 + kProgressDelayMilliseconds;
  line.PassesDone(100, 200);
  ASSERT_EQ(terminal.writes.size(), 1u);
  EXPECT_EQ(terminal.writes[0], '\r' + ProgressText(kProgressDelayMilliseconds, 100, 200));
}

TEST(SearchProgressLine, UpdatesFourTimesASecondAndNoMore) {
  FakeProgressTerminal terminal;
  SearchProgressLine line(terminal);
  constexpr std::uint64_t kPass = 1;  // a report every millisecond, so any drift shows
  ReportPasses(line, terminal, kPass, 10000);
  const std::vector<std::uint64_t>& times = terminal.write_times;
  ASSERT_FALSE(times.empty());
  EXPECT_GE(times.front(), kProgressDelayMilliseconds);
  EXPECT_LT(times.front(), kProgressDelayMilliseconds + kPass);
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], kProgressIntervalMilliseconds) << "update " << i;
    EXPECT_LT(times[i] - times[i - 1], kProgressIntervalMilliseconds + kPass) << "update " << i;
  }
}

TEST(SearchProgressLine, PadsAShorterTextAndErasesExactlyTheLongestOne) {
  FakeProgressTerminal terminal;
  std::string longest;
  {
    SearchProgressLine line(terminal);
    // The time left shrinks from four digits to one while the share grows
    // from one digit to two.
    const std::size_t dones[] = {1, 500, 99000, 99999};
    std::uint64_t moment = kProgressDelayMilliseconds;
    for (const std::size_t done : dones) {
      terminal.now = moment;
      line.PassesDone(done, kTotal);
      const std::string text = ProgressText(moment, done, kTotal);
      if (text.size() > longest.size()) longest = text;
      const std::string shown = terminal.Line();
      EXPECT_EQ(shown.substr(0, text.size()), text);
      EXPECT_EQ(shown.substr(text.size()), std::string(longest.size() - text.size(), ' '));
      moment += kProgressIntervalMilliseconds;
    }
    ASSERT_EQ(terminal.writes.size(), 4u);
  }
  EXPECT_EQ(terminal.writes.back(), '\r' + std::string(longest.size(), ' ') + '\r');
  EXPECT_EQ(terminal.Line(), std::string(longest.size(), ' '));
}

TEST(SearchProgressLine, AShortSearchWritesNothingAtAll) {
  FakeProgressTerminal terminal;
  {
    SearchProgressLine line(terminal);
    ReportPasses(line, terminal, 3, kProgressDelayMilliseconds - 3);
  }
  EXPECT_TRUE(terminal.writes.empty());
}

struct FailureCase {
  const char* name;
  int failing_write;
  std::size_t writes_left;
};

class FailedWrite : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedWrite, SilencesTheLineForTheRestOfTheRun) {
  FakeProgressTerminal terminal;
  terminal.failing_write = GetParam().failing_write;
  {
    SearchProgressLine line(terminal);
    ReportPasses(line, terminal, 10, 5000);
  }
  EXPECT_EQ(terminal.writes.size(), GetParam().writes_left);
}

INSTANTIATE_TEST_SUITE_P(Writes, FailedWrite,
                         testing::Values(FailureCase{"TheFirstUpdate", 1, 0}, FailureCase{"TheThirdUpdate", 3, 2}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(SearchProgressLine, WritesOnlyWhileWatched) {
  FakeProgressTerminal terminal;
  terminal.watched = false;
  {
    SearchProgressLine line(terminal);
    ReportPasses(line, terminal, 10, 3000);
    EXPECT_TRUE(terminal.writes.empty());
    terminal.watched = true;
    ReportPasses(line, terminal, 10, 4000);
    EXPECT_EQ(terminal.writes.size(), 4u);
    // Sent to the background before the search ends: the erase is not
    // written over whatever the terminal shows now.
    terminal.watched = false;
  }
  EXPECT_EQ(terminal.writes.size(), 4u);
}

}  // namespace
