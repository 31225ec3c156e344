#include "console/search_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // The recent pace is that of the whole search so far.
  EXPECT_EQ(ProgressText(GetParam().done, GetParam().total, GetParam().elapsed_milliseconds, GetParam().done),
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

TEST(ProgressTexts, ReckonTheTimeLeftFromTheRecentPassesAlone) {
  // 30 of 100 done; the last 10 took 2 s, so the 70 to come take 14 s.
  EXPECT_EQ(ProgressText(30, 100, 2000, 10), "Calculando o alinhamento otimo: 30% (faltam 14 s)");
  EXPECT_EQ(ProgressText(30, 100, 2000, 0), "Calculando o alinhamento otimo: 30%");
}

struct FormCase {
  const char* name;
  std::size_t room;
  const char* expected;
};

class ProgressForms : public testing::TestWithParam<FormCase> {};

TEST_P(ProgressForms, AreTheLongestThatFitsTheRoom) {
  EXPECT_EQ(ProgressText(47, 100, 1000, 47, GetParam().room), GetParam().expected);
}

// The whole text is 48 characters, without the time left 35, with fewer
// words 15, the share alone 3.
INSTANTIATE_TEST_SUITE_P(
    Widths, ProgressForms,
    testing::Values(FormCase{"Unbounded", console::kUnboundedRoom,
                             "Calculando o alinhamento otimo: 47% (faltam 2 s)"},
                    FormCase{"WholeExactly", 48, "Calculando o alinhamento otimo: 47% (faltam 2 s)"},
                    FormCase{"OneShortOfWhole", 47, "Calculando o alinhamento otimo: 47%"},
                    FormCase{"WithoutTheTimeLeftExactly", 35, "Calculando o alinhamento otimo: 47%"},
                    FormCase{"FewerWords", 34, "Calculando: 47%"},
                    FormCase{"FewerWordsExactly", 15, "Calculando: 47%"},
                    FormCase{"TheShareAlone", 14, "47%"}, FormCase{"TheShareAloneExactly", 3, "47%"},
                    FormCase{"Nothing", 2, ""}, FormCase{"NoRoomAtAll", 0, ""}),
    [](const testing::TestParamInfo<FormCase>& info) { return info.param.name; });

constexpr std::size_t kTotal = 100000;

// A search that reports after every pass, `pass_milliseconds` apart, from
// pass `first_done` on until `until` (exclusive) on the clock.
void ReportPasses(SearchProgressLine& line, FakeProgressTerminal& terminal, std::uint64_t pass_milliseconds,
                  std::uint64_t until, std::size_t first_done = 1) {
  for (std::size_t done = first_done; terminal.now < until && done < kTotal; ++done) {
    terminal.now += pass_milliseconds;
    line.WorkDone(done, kTotal);
  }
}

TEST(SearchProgressLine, IsSilentForTheFirstSecondThenShowsTheProgress) {
  FakeProgressTerminal terminal;
  terminal.now = 5000;  // the clock's start is not the search's
  SearchProgressLine line(terminal);
  for (std::size_t done = 1; done < 100; ++done) {
    terminal.now = 5000 + done * 10;
    line.WorkDone(done, 200);
  }
  EXPECT_TRUE(terminal.writes.empty());
  terminal.now = 5000 + kProgressDelayMilliseconds;
  line.WorkDone(100, 200);
  ASSERT_EQ(terminal.writes.size(), 1u);
  EXPECT_EQ(terminal.writes[0], '\r' + ProgressText(100, 200, kProgressDelayMilliseconds, 100) + '\r');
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

TEST(SearchProgressLine, PadsAShorterTextOverTheLongestAndClearsTheLineAtTheEnd) {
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
      line.WorkDone(done, kTotal);
      const std::string text = ProgressText(done, kTotal, moment, done);
      if (text.size() > longest.size()) longest = text;
      const std::string shown = terminal.Line();
      EXPECT_EQ(shown.substr(0, text.size()), text);
      EXPECT_EQ(shown.substr(text.size()), std::string(longest.size() - text.size(), ' '));
      moment += kProgressIntervalMilliseconds;
    }
    ASSERT_EQ(terminal.writes.size(), 4u);
  }
  // Cleared from the line's start, which reaches rows that a terminal
  // narrowed meanwhile wrapped the line onto too.
  ASSERT_EQ(terminal.writes.size(), 5u);
  EXPECT_EQ(terminal.writes.back(), FakeProgressTerminal::kClearFromCursor);
  EXPECT_EQ(terminal.Line(), "");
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
                         testing::Values(FailureCase{"TheFirstUpdate", 1, 0},
                                         FailureCase{"TheThirdUpdate", 3, 2}),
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

TEST(SearchProgressLine, GoesOnFourTimesASecondAfterAnUpdateThatComesLate) {
  FakeProgressTerminal terminal;
  SearchProgressLine line(terminal);
  ReportPasses(line, terminal, 1, 3000);
  const std::size_t before_the_gap = terminal.writes.size();
  // One pass takes five seconds, as when the job was stopped meanwhile.
  terminal.now += 5000;
  line.WorkDone(kTotal / 2, kTotal);
  for (std::size_t done = kTotal / 2 + 1; terminal.now < 10000; ++done) {
    terminal.now += 1;
    line.WorkDone(done, kTotal);
  }
  const std::vector<std::uint64_t>& times = terminal.write_times;
  ASSERT_GT(times.size(), before_the_gap + 1);
  for (std::size_t i = before_the_gap + 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], kProgressIntervalMilliseconds) << "update " << i;
  }
}

TEST(SearchProgressLine, ForgetsAPauseWithinASecondOfResuming) {
  // A pass a millisecond, stopped for eight seconds after five.
  constexpr std::size_t kPasses = 20000;
  FakeProgressTerminal terminal;
  SearchProgressLine line(terminal);
  std::size_t done = 0;
  for (; terminal.now < 5000; ++done) {
    terminal.now += 1;
    line.WorkDone(done, kPasses);
  }
  terminal.now += 8000;
  const std::uint64_t resumed = terminal.now;
  for (; terminal.now < resumed + 1000; ++done) {
    terminal.now += 1;
    line.WorkDone(done, kPasses);
  }
  // The passes left at the last update take a millisecond each, as before
  // the pause: pass `done` was reported at 8,001 ms past `done` since the
  // pause.
  ASSERT_GT(terminal.write_times.back(), resumed);
  const std::size_t done_then = terminal.write_times.back() - 8001;
  const std::size_t left_seconds = (kPasses - done_then + 999) / 1000;
  const std::string expected_end = "(faltam " + std::to_string(left_seconds) + " s)";
  const std::string& last = terminal.writes.back();
  EXPECT_NE(last.find(expected_end), std::string::npos) << last;
}

struct WidthCase {
  const char* name;
  std::size_t columns;
  const char* shown_text;  // what the first update shows, at 47 %
};

class OnATerminalOfWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(OnATerminalOfWidth, TheLineNeverReachesTheLastColumnAndIsErasedAtTheEnd) {
  FakeProgressTerminal terminal;
  terminal.columns = GetParam().columns;
  {
    SearchProgressLine line(terminal);
    terminal.now = kProgressDelayMilliseconds;
    line.WorkDone(47000, kTotal);
    EXPECT_EQ(terminal.Line(), GetParam().shown_text);
    ReportPasses(line, terminal, 10, 5000, 47001);
    for (std::size_t i = 1; i <= terminal.writes.size(); ++i) {
      FakeProgressTerminal upto = terminal;
      upto.writes.resize(i);
      EXPECT_LT(upto.Line().size(), std::max<std::size_t>(GetParam().columns, 1)) << "after write " << i;
    }
  }
  EXPECT_EQ(terminal.Line(), std::string(terminal.Line().size(), ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, OnATerminalOfWidth,
    testing::Values(WidthCase{"Wide", 120, "Calculando o alinhamento otimo: 47% (faltam 2 s)"},
                    WidthCase{"OneMoreThanTheWholeText", 49,
                              "Calculando o alinhamento otimo: 47% (faltam 2 s)"},
                    WidthCase{"JustTooNarrowForTheWholeText", 48, "Calculando o alinhamento otimo: 47%"},
                    WidthCase{"Forty", 40, "Calculando o alinhamento otimo: 47%"},
                    WidthCase{"Twenty", 20, "Calculando: 47%"}, WidthCase{"Five", 5, "47%"},
                    WidthCase{"Four", 4, "47%"}, WidthCase{"Three", 3, ""}, WidthCase{"One", 1, ""}),
    [](const testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

TEST(SearchProgressLine, ShowsNothingAtAllWhereNoFormFits) {
  FakeProgressTerminal terminal;
  terminal.columns = 3;  // room for "9%", none for "47%"
  {
    SearchProgressLine line(terminal);
    ReportPasses(line, terminal, 10, 5000, 47000);
  }
  EXPECT_TRUE(terminal.writes.empty());
}

TEST(SearchProgressLine, ClearsTheLineFromItsStartWhenTheTerminalNarrowsBelowIt) {
  FakeProgressTerminal terminal;
  terminal.columns = 120;
  {
    SearchProgressLine line(terminal);
    ReportPasses(line, terminal, 10, 2000);
    const std::size_t wide_writes = terminal.writes.size();
    ASSERT_GT(wide_writes, 0u);
    EXPECT_GT(terminal.Line().size(), 40u);
    EXPECT_EQ(terminal.writes.back().back(), '\r') << "the cursor waits at the start of the line";
    terminal.columns = 20;
    ReportPasses(line, terminal, 10, 3000);
    ASSERT_GT(terminal.writes.size(), wide_writes + 1);
    EXPECT_EQ(terminal.writes[wide_writes], FakeProgressTerminal::kClearFromCursor);
    EXPECT_EQ(terminal.Line().rfind("Calculando: ", 0), 0u) << terminal.Line();
    EXPECT_LT(terminal.Line().size(), 20u);
    terminal.columns = 120;
    ReportPasses(line, terminal, 10, 4000);
    EXPECT_EQ(terminal.Line().rfind("Calculando o alinhamento otimo: ", 0), 0u) << terminal.Line();
    // Narrowed again just before the end: the erase is a clear too.
    terminal.columns = 10;
  }
  EXPECT_EQ(terminal.writes.back(), FakeProgressTerminal::kClearFromCursor);
  EXPECT_EQ(terminal.Line(), "");
}

}  // namespace

// A row without the spaces that cover the rest of a longer earlier text.
std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Reports exactly at each update's time, from the first on, with `done` of
// `total` units at each: the pace window then holds one sample every
// interval. The last report comes at `last`, at or after the last update's
// time.
template <typename Done, typename Total>
void ReportAtEachUpdate(SearchProgressLine& line, FakeProgressTerminal& terminal, std::uint64_t last,
                        Done done, Total total) {
  std::uint64_t moment = kProgressDelayMilliseconds;
  for (; moment + kProgressIntervalMilliseconds <= last; moment += kProgressIntervalMilliseconds) {
    terminal.now = moment;
    line.WorkDone(done(moment), total(moment));
  }
  terminal.now = last;
  line.WorkDone(done(last), total(last));
}

struct PaceEdgeCase {
  const char* name;
  std::uint64_t last;  // the time of the last update
  std::uint64_t start_time;
  std::size_t start_done;  // the sample the time left is reckoned from
};

class PaceWindowEdge : public testing::TestWithParam<PaceEdgeCase> {};

TEST_P(PaceWindowEdge, TakesASampleExactlyAsOldAsTheWindowAndNoOlder) {
  // 100 units in the first second, then one a millisecond: each sample
  // gives another pace.
  const auto done = [](std::uint64_t moment) -> std::size_t { return moment == 1000 ? 100 : moment; };
  const auto total = [](std::uint64_t) -> std::size_t { return kTotal; };
  FakeProgressTerminal terminal;
  SearchProgressLine line(terminal);
  ReportAtEachUpdate(line, terminal, GetParam().last, done, total);
  const std::size_t done_last = done(GetParam().last);
  EXPECT_EQ(Trimmed(terminal.Line()), ProgressText(done_last, kTotal, GetParam().last - GetParam().start_time,
                                                   done_last - GetParam().start_done));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, PaceWindowEdge,
    testing::Values(PaceEdgeCase{"ExactlyFourSecondsOld", 1000 + console::kPaceWindowMilliseconds, 1000, 100},
                    PaceEdgeCase{"AMillisecondTooOld", 1001 + console::kPaceWindowMilliseconds, 1250, 1250}),
    [](const testing::TestParamInfo<PaceEdgeCase>& info) { return info.param.name; });

TEST(SearchProgressLine, FollowsATotalThatShrinksWithoutGoingBack) {
  // A unit a millisecond; the search finds at 3 s that it can leave out
  // half of what is left, and at 6 s more.
  const auto done = [](std::uint64_t moment) -> std::size_t { return moment; };
  const auto total = [](std::uint64_t moment) -> std::size_t {
    return moment < 3000 ? 40000 : moment < 6000 ? 21500 : 9000;
  };
  FakeProgressTerminal terminal;
  SearchProgressLine line(terminal);
  int last_share = -1;
  for (std::uint64_t last = kProgressDelayMilliseconds; last <= 8000; last += kProgressIntervalMilliseconds) {
    FakeProgressTerminal fresh;
    SearchProgressLine replay(fresh);
    ReportAtEachUpdate(replay, fresh, last, done, total);
    // The share of the total as it is now, and the time left at the pace
    // of the units done.
    const std::uint64_t recent = std::min(last, console::kPaceWindowMilliseconds);
    const std::string expected = ProgressText(done(last), total(last), recent, recent);
    EXPECT_EQ(Trimmed(fresh.Line()), expected) << "at " << last;
    const int share = std::stoi(expected.substr(expected.find(": ") + 2));
    EXPECT_GE(share, last_share) << "at " << last;
    last_share = share;
  }
  // All of it done (the total shrunk to it): nothing new is shown.
  ReportAtEachUpdate(line, terminal, 8000, done, total);
  const std::size_t writes = terminal.writes.size();
  terminal.now = 8250;
  line.WorkDone(9000, 9000);
  EXPECT_EQ(terminal.writes.size(), writes);
}

TEST(SearchProgressLine, BlanksTheRowItLeftForEachLineTypedAndGoesOnOnTheRowBelow) {
  FakeProgressTerminal terminal;
  terminal.columns = 120;
  {
    SearchProgressLine line(terminal);
    // Typed before the line shows: no row holds the line.
    terminal.now = 500;
    terminal.TypeLine("");
    ReportPasses(line, terminal, 1, 1500);
    ASSERT_EQ(
        std::count(terminal.writes.begin(), terminal.writes.end(), FakeProgressTerminal::kClearRowAbove), 0);
    ASSERT_EQ(terminal.Screen().size(), 2u);
    ASSERT_EQ(terminal.Screen()[1].rfind("Calculando o alinhamento otimo: ", 0), 0u);
    // Enter, then a line of text: within a look's interval the row above is
    // blanked, and the line shows on the cursor's row at its next update.
    std::size_t done = 1500;
    for (const char* typed : {"", "abc"}) {
      terminal.TypeLine(typed);
      const std::size_t typed_at = terminal.writes.size();
      const std::uint64_t moment = terminal.now;
      ReportPasses(line, terminal, 1, moment + console::kTypingCheckIntervalMilliseconds, done);
      done += console::kTypingCheckIntervalMilliseconds;
      ASSERT_GT(terminal.writes.size(), typed_at);
      EXPECT_EQ(terminal.writes[typed_at], FakeProgressTerminal::kClearRowAbove);
      ReportPasses(line, terminal, 1, terminal.now + kProgressIntervalMilliseconds, done);
      done += kProgressIntervalMilliseconds;
      const std::vector<std::string> screen = terminal.Screen();
      EXPECT_EQ(screen[screen.size() - 2], "");
      EXPECT_EQ(screen.back().rfind("Calculando o alinhamento otimo: ", 0), 0u) << screen.back();
    }
    // Typed just before the search returns: the erase blanks that row too.
    terminal.TypeLine("");
  }
  for (const std::string& row : terminal.Screen()) {
    EXPECT_EQ(row, std::string(row.size(), ' '));
  }
  EXPECT_EQ(terminal.Screen().size(), 5u);
}

TEST(SearchProgressLine, AnInterruptAtAnyReportLeavesTheScreenAsItWouldBeWithoutTheLine) {
  // A report every look for typed lines, on a terminal that narrows below the
  // line, has Enter pressed and widens again: after each, Ctrl-C. Then the
  // job is put in the background.
  FakeProgressTerminal terminal;
  terminal.columns = 120;
  std::size_t interrupted_with_the_line_shown = 0;
  {
    SearchProgressLine line(terminal);
    std::size_t done = 1;
    const auto report_and_interrupt_until = [&](std::uint64_t until) {
      for (; terminal.now < until; ++done) {
        terminal.now += console::kTypingCheckIntervalMilliseconds;
        line.WorkDone(done, kTotal);
        interrupted_with_the_line_shown += terminal.Line().find('%') != std::string::npos;
        FakeProgressTerminal interrupted = terminal;
        interrupted.Interrupt();
        for (const std::string& row : interrupted.Screen()) {
          EXPECT_EQ(Trimmed(row), "") << "interrupted at " << terminal.now;
        }
      }
    };
    report_and_interrupt_until(2000);
    terminal.columns = 20;
    report_and_interrupt_until(3000);
    terminal.TypeLine("");
    report_and_interrupt_until(4000);
    terminal.columns = 120;
    report_and_interrupt_until(5000);
    terminal.watched = false;
    terminal.now += kProgressIntervalMilliseconds;
    line.WorkDone(done, kTotal);
    EXPECT_FALSE(terminal.clear_on_interrupt)
        << "a job in the background is sent no interrupt of the terminal's";
  }
  EXPECT_GT(interrupted_with_the_line_shown, 200u);
  EXPECT_FALSE(terminal.clear_on_interrupt) << "an interrupt after the search clears nothing";
}

TEST(SearchProgressLine, LeavesTheScreenAloneWhenALineIsTypedInTheBackground) {
  FakeProgressTerminal terminal;
  SearchProgressLine line(terminal);
  ReportPasses(line, terminal, 1, 1500);
  const std::size_t writes = terminal.writes.size();
  ASSERT_GT(writes, 0u);
  terminal.watched = false;
  terminal.TypeLine("");
  ReportPasses(line, terminal, 1, 2000, 1500);
  EXPECT_EQ(terminal.writes.size(), writes + 1) << terminal.writes.back();
  // Back in the foreground, that line is not taken for one typed since.
  terminal.watched = true;
  ReportPasses(line, terminal, 1, 2020, 2000);
  EXPECT_EQ(std::count(terminal.writes.begin(), terminal.writes.end(), FakeProgressTerminal::kClearRowAbove),
            0);
}
