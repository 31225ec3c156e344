// The clear of standard error's screen from the cursor, and the one an
// interrupt writes before the process ends, as a terminal of a given height
// shows them: standard error is a pseudo-terminal whose other end the test
// reads, and the bytes are played on a screen that a line wrapped onto every
// row below the cursor fills.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace {

// A pseudo-terminal `rows` high that passes bytes on unchanged, put in place
// of standard error until it goes out of scope.
class TerminalOnStandardError {
 public:
  explicit TerminalOnStandardError(unsigned short rows) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = kColumns;
    termios modes{};
    cfmakeraw(&modes);
    if (::openpty(&master_, &slave_, nullptr, &modes, &size) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    saved_error_ = ::dup(STDERR_FILENO);
    ::dup2(slave_, STDERR_FILENO);
  }
  ~TerminalOnStandardError() {
    if (saved_error_ >= 0) ::dup2(saved_error_, STDERR_FILENO);
    for (const int descriptor : {saved_error_, slave_, master_}) {
      if (descriptor >= 0) ::close(descriptor);
    }
  }
  TerminalOnStandardError(const TerminalOnStandardError&) = delete;
  TerminalOnStandardError& operator=(const TerminalOnStandardError&) = delete;

  // All the terminal has been sent so far: a mark is sent after it, and
  // what comes before the mark is what was sent before.
  std::string Sent() const {
    constexpr std::string_view kMark = "<sent>";
    if (::write(slave_, kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size())) return "<no mark>";
    std::string sent;
    char chunk[4096];
    pollfd readable{master_, POLLIN, 0};
    while (sent.size() < kMark.size() || sent.compare(sent.size() - kMark.size(), kMark.size(), kMark) != 0) {
      if (::poll(&readable, 1, kPatienceMilliseconds) != 1) return sent + "<mark never came>";
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) return sent + "<terminal closed>";
      sent.append(chunk, static_cast<std::size_t>(got));
    }
    sent.resize(sent.size() - kMark.size());
    return sent;
  }

  static constexpr unsigned short kColumns = 10;
  // How long a busy machine may take to pass the bytes on.
  static constexpr int kPatienceMilliseconds = 60000;

 private:
  int master_ = -1;
  int slave_ = -1;
  int saved_error_ = -1;
};

// A screen `rows` high whose every row is taken, the cursor at the start of
// row `cursor_row`, on which `sent` is played: carriage returns, moves a row
// down (which stop at the bottom row), erases to the end of the row, the
// cursor saved and restored, and the wrap turned on or off. Anything else
// fails the test.
struct PlayedScreen {
  std::vector<std::string> rows;
  std::size_t row;
  std::size_t column = 0;
};

PlayedScreen Play(std::string_view sent, std::size_t rows, std::size_t cursor_row) {
  PlayedScreen screen{std::vector<std::string>(rows, std::string(TerminalOnStandardError::kColumns, 'x')),
                      cursor_row};
  std::size_t saved_row = 0;
  std::size_t saved_column = 0;
  while (!sent.empty()) {
    if (sent[0] == '\r') {
      screen.column = 0;
      sent.remove_prefix(1);
    } else if (sent.substr(0, 2) == "\0337") {
      saved_row = screen.row;
      saved_column = screen.column;
      sent.remove_prefix(2);
    } else if (sent.substr(0, 2) == "\0338") {
      screen.row = saved_row;
      screen.column = saved_column;
      sent.remove_prefix(2);
    } else if (sent.substr(0, 3) == "\033[K") {
      screen.rows[screen.row].resize(screen.column);
      sent.remove_prefix(3);
    } else if (sent.substr(0, 3) == "\033[B") {
      if (screen.row + 1 < rows) ++screen.row;
      sent.remove_prefix(3);
    } else if (sent.substr(0, 5) == "\033[?7h" || sent.substr(0, 5) == "\033[?7l") {
      sent.remove_prefix(5);
    } else {
      ADD_FAILURE() << "an unknown request: " << testing::PrintToString(std::string(sent.substr(0, 8)));
      break;
    }
  }
  return screen;
}

// Every row from the cursor's down is blank, the rows above are as they were,
// and the cursor is back at the start of its row.
void ExpectClearedFromCursor(const PlayedScreen& screen, std::size_t cursor_row) {
  for (std::size_t row = 0; row < screen.rows.size(); ++row) {
    EXPECT_EQ(screen.rows[row], row < cursor_row ? std::string(TerminalOnStandardError::kColumns, 'x') : "")
        << "row " << row << " of " << screen.rows.size();
  }
  EXPECT_EQ(screen.row, cursor_row);
  EXPECT_EQ(screen.column, 0u);
}

struct ScreenCase {
  unsigned short rows;
  std::size_t cursor_row;
};

void PrintTo(const ScreenCase& screen, std::ostream* out) {
  *out << screen.rows << " rows, the cursor on row " << screen.cursor_row;
}

class OnAScreen : public testing::TestWithParam<ScreenCase> {};

TEST_P(OnAScreen, TheClearReachesTheBottomRowAndNoRowAbove) {
  TerminalOnStandardError terminal(GetParam().rows);
  ASSERT_TRUE(platform::ClearStandardErrorFromCursor());
  ExpectClearedFromCursor(Play(terminal.Sent(), GetParam().rows, GetParam().cursor_row),
                          GetParam().cursor_row);
}

// A process of its own, since the interrupt ends it: standard error the
// terminal, the clear set and taken back as `settings` say in turn, as the
// progress line sets it, then interrupted. Returns how the process ended.
int InterruptedChildStatus(std::initializer_list<bool> settings, bool started_ignoring_interrupts) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (started_ignoring_interrupts) std::signal(SIGINT, SIG_IGN);
    platform::PrepareProcess();
    for (const bool clear : settings) platform::SetClearStandardErrorOnInterrupt(clear);
    ::raise(SIGINT);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

bool EndedByInterrupt(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGINT; }

TEST_P(OnAScreen, AnInterruptClearsAsTheLineAskedThenEndsTheProcessByTheInterrupt) {
  TerminalOnStandardError terminal(GetParam().rows);
  const int status = InterruptedChildStatus({true, true}, false);
  EXPECT_TRUE(EndedByInterrupt(status)) << "status " << status;
  ExpectClearedFromCursor(Play(terminal.Sent(), GetParam().rows, GetParam().cursor_row),
                          GetParam().cursor_row);
}

// Near the top of the screen, and with the cursor on its bottom row: one row,
// a few, a full window.
INSTANTIATE_TEST_SUITE_P(Heights, OnAScreen,
                         testing::Values(ScreenCase{1, 0}, ScreenCase{2, 0}, ScreenCase{2, 1},
                                         ScreenCase{5, 0}, ScreenCase{5, 2}, ScreenCase{24, 0},
                                         ScreenCase{24, 23}),
                         [](const testing::TestParamInfo<ScreenCase>& info) {
                           return std::to_string(info.param.rows) + "RowsCursorOnRow" +
                                  std::to_string(info.param.cursor_row);
                         });

TEST(AnInterrupt, WritesNothingWhereNoClearWasAskedForOrWasTakenBack) {
  for (const std::initializer_list<bool> settings : {std::initializer_list<bool>{}, {true, false}}) {
    TerminalOnStandardError terminal(5);
    const int status = InterruptedChildStatus(settings, false);
    EXPECT_TRUE(EndedByInterrupt(status)) << "status " << status;
    EXPECT_EQ(terminal.Sent(), "");
  }
}

TEST(AnInterrupt, IsStillIgnoredByAProcessStartedIgnoringIt) {
  TerminalOnStandardError terminal(5);
  const int status = InterruptedChildStatus({true}, true);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(terminal.Sent(), "");
}

}  // namespace
