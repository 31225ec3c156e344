"""Runs the built program as a user would: through files, pipes and a terminal."""

import array
import fcntl
import functools
import math
import os
import pty
import random
import re
import resource
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from redirected import Redirected  # noqa: F401 (run here as well)
from support import (COMMAND, DIALOGUE, EMULATOR, FIRST_PROMPT, MODULE, PROGRAM, PROGRESS_SEARCH_SECONDS,
                     PROGRESS_TEXT, SECOND_PROMPT, TIMEOUT, Tmux, error_report_pattern, identical_pair, progress_form,
                     random_pair, related_pair, report, require_program, search_length_for, unmatched_pair,
                     widest_form_within)

SANITIZED = os.environ.get("ALINHAMENTO_SANITIZED") == "1"

# The numbers of read() and write() on this machine's processor, as /proc/<pid>/syscall shows them.
READ_SYSTEM_CALL, WRITE_SYSTEM_CALL = {"x86_64": (0, 1), "aarch64": (63, 64)}[os.uname().machine]


def waits_in(pid, system_call, descriptor):
    """Whether the process `pid` (or the emulator that runs it) waits in `system_call` on `descriptor`."""
    with open(f"/proc/{pid}/syscall") as call:
        return call.read().startswith(f"{system_call} {descriptor:#x} ")


def hold(pid):
    """Holds the process `pid` still; whether it was there to hold."""
    try:
        os.kill(pid, signal.SIGSTOP)
        return True
    except ProcessLookupError:
        return False


def resume(pid):
    """Lets the process `pid` go on if it was held still; nothing if it has ended."""
    try:
        os.kill(pid, signal.SIGCONT)
    except ProcessLookupError:
        pass


class Terminal(unittest.TestCase):
    """The program on a pseudo-terminal, answered as a user would answer it."""

    def read_until(self, master, expected, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while expected not in self.screen:
            remaining = deadline - time.monotonic()
            self.assertGreater(remaining, 0, f"{expected!r} never arrived; screen: {self.screen!r}")
            ready, _, _ = select.select([master], [], [], remaining)
            if ready:
                chunk = os.read(master, 4096)
                self.assertTrue(chunk, "terminal closed early")
                self.screen += chunk

    def wait_until_reading_input(self, process):
        """Waits until `process` (or the emulator that runs it) waits in a read of its standard input."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            self.assertIsNone(process.poll(), "the run ended before Enter was pressed")
            if waits_in(process.pid, READ_SYSTEM_CALL, 0):
                return
            self.assertLess(time.monotonic(), deadline, "the program never read its closing line")
            time.sleep(0.02)

    def test_each_prompt_arrives_before_the_answer_and_enter_ends_the_run(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        process = subprocess.Popen(COMMAND, stdin=slave, stdout=slave, stderr=slave)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        os.close(slave)
        self.screen = b""
        self.read_until(master, FIRST_PROMPT)
        os.write(master, b"GATTACA\r")
        self.read_until(master, SECOND_PROMPT)
        # The typing was echoed, and the prompt came after it.
        self.assertIn(b"GATTACA", self.screen[: self.screen.index(SECOND_PROMPT)])
        os.write(master, b"TACAGAT\r")
        self.read_until(master, b"Pontuacao obtida com o alinhamento :7")
        self.wait_until_reading_input(process)
        os.write(master, b"\r")
        self.assertEqual(process.wait(TIMEOUT), 0)
        self.assertIn(b"2a. sequencia: GATTACA", self.screen)


# Makes standard error, a pseudo-terminal, the controlling terminal of a new
# session, then runs the program in the session's foreground process group,
# or in a group of its own, which is in the background; exits with its status.
SESSION_LEADER = """
import fcntl, subprocess, sys, termios
fcntl.ioctl(2, termios.TIOCSCTTY, 0)
in_background = sys.argv[1] == "background"
sys.exit(subprocess.run(sys.argv[2:], process_group=0 if in_background else None).returncode)
"""


# The requests a terminal gets besides text: control sequences and the saving and restoring of the cursor.
TERMINAL_REQUEST = re.compile(rb"\x1b(\[[0-9;]*[A-Za-z]|[78])")

# A write of the line, which the terminal is told not to wrap: group 1 is what it writes.
UNWRAPPED = re.compile(rb"\x1b\[\?7l([^\x1b]*)\x1b\[\?7h")

# The clear of the screen from the cursor, row by row, the cursor kept where it was; the last thing the
# line sends, with the cursor at its start.
CLEAR_TO_THE_END = re.compile(rb"\x1b7\x1b\[K(\x1b\[B\r\x1b\[K)*\x1b8\Z")

# What a terminal that takes control sequences is named in the runs that show the line.
TERMINAL_TYPE = "xterm"


def set_width(terminal, columns):
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))


def unwrapped(written):
    """`written` without the requests that turn the terminal's wrap off and on again around each write of
    the line (some of which a part of what the terminal was sent may hold only one of)."""
    return re.sub(rb"\x1b\[\?7[lh]", b"", written)


def updates(written):
    """The texts of the progress line in what the terminal was sent, without the spaces after them."""
    texts = (text.rstrip(b" ") for text in TERMINAL_REQUEST.sub(b"", unwrapped(written)).split(b"\r"))
    return [text for text in texts if text]


@functools.cache
def rows_on_screen(lines, columns):
    """The rows that `lines` take on a screen `columns` wide, without their trailing blanks."""
    return {line[start:start + columns].rstrip() for line in lines for start in range(0, len(line), columns)}


# The height of the tmux windows.
SCREEN_ROWS = 24


def terminal_chunks(test, master, deadline, shown):
    """The chunks that the pseudo-terminal `master` is sent, each as it comes, until every end of it has
    closed; fails `test` at `deadline`, with the end of what `shown()` returns."""
    while True:
        test.assertLess(time.monotonic(), deadline, f"the run did not end; terminal: {shown()[-1000:]!r}")
        ready, _, _ = select.select([master], [], [], 1)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # every end of the terminal has closed
            return
        if not chunk:
            return
        yield chunk


class ProgressLine(unittest.TestCase):
    """A pair long enough for the progress line, given by redirection as a long pair is."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.length = search_length_for(PROGRESS_SEARCH_SECONDS, cls.directory.name)
        pair, cls.expected_output = unmatched_pair(cls.length)
        cls.pair_path = os.path.join(cls.directory.name, "pair")
        with open(cls.pair_path, "wb") as f:
            f.write(pair)

    def lengthen_pair(self):
        """Gives this test a pair whose search takes about twice as long."""
        self.length = int(self.length * 1.42)
        pair, self.expected_output = unmatched_pair(self.length)
        self.pair_path = os.path.join(self.directory.name, f"pair-{self.length}")
        with open(self.pair_path, "wb") as f:
            f.write(pair)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def setUp(self):
        self.output_path = os.path.join(self.directory.name, "out")

    def output(self):
        with open(self.output_path, "rb") as written:
            return written.read()

    def run_on_terminal(self, group, columns=None, resized_to=None, output_on_terminal=False,
                        terminal_type=TERMINAL_TYPE):
        """Runs the program with standard error on a pseudo-terminal in the `group` ("foreground" or
        "background") of its session; the terminal `columns` wide if given, and made `resized_to` wide
        once the line shows; standard output on the same terminal if asked; TERM set to `terminal_type`,
        or unset if None. Returns the status, all the terminal was sent, and how much of it had come when
        the width changed."""
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        if columns is not None:
            set_width(slave, columns)
        if output_on_terminal:
            # The bytes as the program writes them: its line ends not made CR CR LF.
            attributes = termios.tcgetattr(slave)
            attributes[1] &= ~termios.OPOST
            termios.tcsetattr(slave, termios.TCSANOW, attributes)
        environment = {name: value for name, value in os.environ.items() if name != "TERM"}
        if terminal_type is not None:
            environment["TERM"] = terminal_type
        with open(self.pair_path, "rb") as pair, open(self.output_path, "wb") as out:
            leader = subprocess.Popen([sys.executable, "-c", SESSION_LEADER, group, *COMMAND], stdin=pair,
                                      stdout=slave if output_on_terminal else out, stderr=slave,
                                      start_new_session=True, env=environment)
        self.addCleanup(leader.wait)
        self.addCleanup(leader.kill)
        os.close(slave)
        shown = b""
        resized_at = None
        for chunk in terminal_chunks(self, master, time.monotonic() + TIMEOUT, lambda: shown):
            shown += chunk
            if resized_to is not None and resized_at is None and b"%" in shown:
                set_width(master, resized_to)
                resized_at = len(shown)
        return leader.wait(TIMEOUT), shown, resized_at

    def shown_with_the_line(self, **options):
        """All a terminal in the foreground was sent, run_on_terminal given `options`, from a run that
        succeeded and showed the line."""
        def attempt():
            status, shown, _ = self.run_on_terminal("foreground", **options)
            self.assertEqual(status, 0)
            return shown if b"%" in shown else None

        return self.on_longer_pairs(attempt, "no progress was shown")

    def test_a_terminal_in_the_foreground_shows_the_line_and_is_blank_at_the_end(self):
        shown = self.shown_with_the_line()
        self.assertEqual(self.output(), self.expected_output)
        # Every byte of it came in writes that the terminal was told not to wrap, but the clear at the end,
        # from the start of the line.
        clear = CLEAR_TO_THE_END.search(shown)
        self.assertIsNotNone(clear, shown[-200:])
        self.assertEqual(UNWRAPPED.sub(b"", shown[:clear.start()]), b"", shown[:200])
        shown = unwrapped(shown[:clear.start()])
        texts = [text.rstrip(b" ") for text in shown.split(b"\r") if text.strip(b" ")]
        self.assertTrue(texts, "no progress was shown")
        for text in texts:
            self.assertIsNotNone(PROGRESS_TEXT.fullmatch(text), text)
        self.assertTrue(shown.endswith(b"\r"), shown[-100:])

    def test_the_line_is_erased_before_the_report_on_the_terminal_the_output_shares(self):
        shown = self.shown_with_the_line(output_on_terminal=True)
        result = self.expected_output[len(DIALOGUE):]
        self.assertTrue(shown.startswith(DIALOGUE), shown[:200])
        self.assertTrue(shown.endswith(result), shown[-200:])
        between = shown[len(DIALOGUE):len(shown) - len(result)]
        # The report's first line begins where the line stood, on a row cleared from its start.
        clear = CLEAR_TO_THE_END.search(between)
        self.assertIsNotNone(clear, between[-200:])
        self.assertEqual(UNWRAPPED.sub(b"", between[:clear.start()]), b"", between[:200])
        self.assertTrue(between[:clear.start()].endswith(b"\r\x1b[?7h"), between[-200:])
        texts = updates(between)
        self.assertTrue(texts, "no progress was shown")
        for text in texts:
            self.assertIsNotNone(PROGRESS_TEXT.fullmatch(text), text)

    def test_the_line_takes_the_longest_form_that_fits_the_terminal_as_it_is(self):
        # The terminal's width at the start, then once the line shows.
        for widths in ((20,), (40,), (60,), (60, 20), (20, 60)):
            with self.subTest(widths=widths):
                first, last = widths[0], widths[-1]
                before, after, resized_at = self.updates_around_a_width_change(*widths)
                self.assertTrue(before, "no progress was shown")
                self.assertEqual({progress_form(text) for text in before}, {widest_form_within(first - 1)}, before)
                self.assertEqual({progress_form(text) for text in after},
                                 set() if resized_at is None else {widest_form_within(last - 1)}, after)

    def updates_around_a_width_change(self, columns, resized_to=None):
        """Runs the program on a terminal `columns` wide, made `resized_to` wide once the line shows, and
        returns the updates of the line before the width changed and after, and where it changed."""
        def attempt():
            status, shown, resized_at = self.run_on_terminal("foreground", columns, resized_to)
            self.assertEqual(status, 0)
            self.assertEqual(self.output(), self.expected_output)
            if b"%" not in shown:
                return None
            # The line ends with a clear from its start, the cursor there.
            final_clear = CLEAR_TO_THE_END.search(shown)
            self.assertIsNotNone(final_clear, shown[-200:])
            self.assertTrue(unwrapped(shown[:final_clear.start()]).endswith(b"\r"), shown[-200:])
            change = len(shown) if resized_at is None else resized_at
            if resized_at is not None and resized_to < columns:
                # The line, wider than the terminal now, is cleared before the next update (or at the end).
                clear = TERMINAL_REQUEST.search(shown, resized_at)
                self.assertIsNotNone(clear, "the line was not cleared on the narrowed terminal")
                change = clear.start()
            else:
                self.assertIsNone(TERMINAL_REQUEST.search(shown[:final_clear.start()]),
                                  "a clear that nothing called for")
            before, after = updates(shown[:change]), updates(shown[change:])
            if resized_at is not None and resized_to > columns and after \
                    and progress_form(after[0]) == widest_form_within(columns - 1):
                after = after[1:]  # under way when the width changed
            return (before, after, resized_at) if resized_at is None or after else None

        return self.on_longer_pairs(attempt, "the line was not updated before and after the width changed")

    def on_longer_pairs(self, attempt, what):
        """Returns what `attempt` returns, unless that is None: the run ended before it proved anything. How
        soon a run ends after its line first shows depends on the machine's load, so it is then made again
        on a longer pair, up to four runs; `what` says what was not seen on any."""
        for _ in range(4):
            if (result := attempt()) is not None:
                return result
            self.lengthen_pair()
        self.fail(f"{what}, up to {self.length} characters")

    def start_in_tmux(self, earlier_rows, columns, error_redirection="", narrowest=None, output_gate=None,
                      terminal_modes="", outliving_interrupts=False):
        """Starts the program in a tmux window `columns` wide after `earlier_rows` rows of earlier output, its
        input the pair and its output and standard error the window's, or standard error redirected as
        given. With `output_gate` (a path), its output reaches the window only once a file is made there.
        With `terminal_modes`, stty sets them on the window's terminal first. With `outliving_interrupts`,
        the shell that runs it goes on after an interrupt of the terminal (Ctrl-C), which the program meets
        as it would without that. The history holds all the report would take on a window `narrowest` wide.
        Returns the window, the path its status is written to, and the path its process number is written
        to."""
        status_path = tempfile.mktemp(dir=self.directory.name)
        pid_path = tempfile.mktemp(dir=self.directory.name)
        program = f"echo $$ > {shlex.quote(pid_path)}; exec {shlex.join(COMMAND)}"
        run = (f"sh -c {shlex.quote(program)} < {shlex.quote(self.pair_path)} {error_redirection}; "
               f"echo $? > {shlex.quote(status_path)}")
        if output_gate is not None:
            run = (f"{{ {run}; }} | {{ while [ ! -e {shlex.quote(output_gate)} ]; do sleep 0.05; done; "
                   "exec cat; }")
        # The report holds each sequence twice.
        history_rows = 2 * os.path.getsize(self.pair_path) // (narrowest or columns) + 1000
        if terminal_modes:
            run = f"stty {terminal_modes}; {run}"
        if outliving_interrupts:
            # A command for the interrupt in place of the shell's ending: the programs it starts take the
            # default action again, as they would not if it ignored the interrupt.
            run = f"trap : INT; {run}"
        tmux = Tmux(f"yes . | head -n {earlier_rows}; {run}; {Tmux.SET_FINISHED_TITLE}; exec sleep infinity",
                    columns, SCREEN_ROWS, history_rows=history_rows)
        self.addCleanup(tmux.close)
        return tmux, status_path, pid_path

    def final_rows(self, tmux, status_path, status=0):
        """Once the run in `tmux` has ended and the window shows all it wrote, checks that it ended with
        `status` (as the shell reports it), and returns the rows of the screen, those scrolled off its top
        first."""
        deadline = time.monotonic() + TIMEOUT
        while not tmux.finished():
            self.assertLess(time.monotonic(), deadline, "the run did not end")
            time.sleep(0.05)
        with open(status_path) as reported:
            self.assertEqual(reported.read().strip(), str(status))
        return tmux.rows(with_history=True)

    def wait_in_tmux(self, tmux, condition, what, holding=None, or_end=False):
        """Waits until `condition` holds for the rows of the screen (a list of rows); returns them. With
        `holding` (a process id), that program is held still while the window is read and let run for a
        moment between reads: however slowly a loaded machine answers the reads, the wait then costs the
        search no more than what the program does before `condition` holds, and it returns with the
        program held still. With `or_end`, a run that ends first returns None; else it fails the test."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            ended = holding is not None and not hold(holding)
            if not ended and condition(rows := tmux.rows()):
                return rows
            ended = ended or tmux.finished()
            if ended and or_end:
                return None
            self.assertFalse(ended, f"the run ended before {what}")
            self.assertLess(time.monotonic(), deadline, f"never {what}: {rows}")
            if holding is not None:
                resume(holding)
            time.sleep(0.02)

    def wait_in_tmux_or_end(self, tmux, status_path, condition, what, holding):
        """wait_in_tmux with `or_end`: the rows once `condition` holds, or None where the run ended first,
        once it is seen to have succeeded."""
        rows = self.wait_in_tmux(tmux, condition, what, holding=holding, or_end=True)
        if rows is None:
            self.final_rows(tmux, status_path)
        return rows

    def program_pid(self, tmux, pid_path):
        """The process id of the run that start_in_tmux started, once its shell has written it whole."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            if os.path.exists(pid_path):
                with open(pid_path) as pid_file:
                    written = pid_file.read()
                if written.endswith("\n"):
                    return int(written)
            self.assertFalse(tmux.finished(), "the run ended before it was started")
            self.assertLess(time.monotonic(), deadline, "the run never started")
            time.sleep(0.02)

    def run_in_tmux(self, earlier_rows, columns, resizes=(), error_redirection=""):
        """Runs the program as start_in_tmux does. Resizes the window to each of `resizes` in turn, each
        once the line has taken the longest form that fits the width before. Until the report begins, the
        line takes one row at most once it has fitted. Returns the rows of the final screen, those scrolled
        off its top first, or None where the search ended before the last resize."""
        result = tuple(self.expected_output[len(DIALOGUE):].split(b"\r\n"))
        earlier = (b".",) * earlier_rows
        tmux, status_path, pid_path = self.start_in_tmux(earlier_rows, columns, error_redirection,
                                                         narrowest=min((columns, *resizes)))
        resizes = list(resizes)
        # Until the last resize, the program is held still while the window is read, as wait_in_tmux holds it.
        pid = self.program_pid(tmux, pid_path) if resizes else None
        if pid is not None:
            self.addCleanup(resume, pid)
        fitted = False
        report_begun = False
        deadline = time.monotonic() + TIMEOUT
        while not tmux.finished():
            self.assertLess(time.monotonic(), deadline, "the run did not end")
            held = resizes and hold(pid)
            rows = [row for row in tmux.rows() if row.strip()]
            report_begun = report_begun or bool(set(rows) & rows_on_screen(result, tmux.columns))
            if not report_begun:
                before = rows_on_screen((*earlier, FIRST_PROMPT, SECOND_PROMPT), tmux.columns)
                line = [row for row in rows if row not in before]
                fits = len(line) == 1 and progress_form(line[0]) == widest_form_within(tmux.columns - 1)
                if fitted:
                    self.assertTrue(fits or not line, f"{tmux.columns} columns: {rows}")
                fitted = fitted or fits
                if fitted and resizes:
                    # Until its next update, the line is as the terminal made it over.
                    tmux.resize(resizes.pop(0))
                    fitted = False
            if held:
                resume(pid)
            time.sleep(0.05)
        rows = self.final_rows(tmux, status_path)
        return None if resizes else rows

    def assert_same_screen(self, screen, expected):
        """The rows are the same; else the first that differs is shown among its neighbours."""
        differing = next((index for index, (row, other) in enumerate(zip(screen, expected)) if row != other),
                         min(len(screen), len(expected)))
        if differing < max(len(screen), len(expected)):
            self.fail(f"{len(screen)} rows, {len(expected)} expected; from row {differing - 5}:\n"
                      f"{screen[max(0, differing - 5):differing + 5]}\nexpected:\n"
                      f"{expected[max(0, differing - 5):differing + 5]}")

    def assert_same_rows_before_the_report(self, screen, expected):
        """The rows before the report are those of the earlier output and the dialogue, and no more."""
        report_start = next(index for index, row in enumerate(screen) if row.startswith(b"---"))
        self.assertEqual(report_start, expected.index(screen[report_start]), screen[max(0, report_start - 40):report_start + 1])

    @unittest.skipIf(EMULATOR or SANITIZED, "it times the window's steps and keystrokes against the program's own "
                     "reads and updates, which an emulated processor or the sanitizers stretch many times over")
    def test_a_window_resized_during_the_search_keeps_no_trace_of_the_line(self):
        # The rows of earlier output, and the window's width at the start and then at each resize. Near
        # the top of the screen, the line that a narrower window wraps stays on the row the cursor is on,
        # which tmux makes the screen's top row. On a full screen it is on the bottom row. (Near the top of
        # a screen with blank rows below, tmux may also push the cursor's row off the top and put the
        # cursor on the row under it, where nothing can reach the row above; not tested.)
        for earlier_rows, widths in ((0, (60, 20)), (SCREEN_ROWS, (60, 30, 50, 20))):
            with self.subTest(earlier_rows=earlier_rows, widths=widths):
                screen = self.on_longer_pairs(lambda: self.run_in_tmux(earlier_rows, widths[0], widths[1:]),
                                              "the search ended before the window was resized")
                expected = self.run_in_tmux(earlier_rows, widths[-1], error_redirection="2>/dev/null")
                self.assert_same_rows_before_the_report(screen, expected)
                self.assert_same_screen(screen, expected)

    @unittest.skipIf(EMULATOR or SANITIZED, "it times the window's steps and keystrokes against the program's own "
                     "reads and updates, which an emulated processor or the sanitizers stretch many times over")
    def test_a_window_resized_in_a_storm_keeps_no_trace_of_the_line(self):
        # A window dragged narrower and wider, a step every 30 to 70 ms, while the line shows: some steps
        # come between the program's asking for the width and the window's showing what it wrote then. The
        # output reaches the window only after the storm, so that the report is not written during it; the
        # storm goes on until the search has ended and the program waits to write the report, and for a few
        # steps more, so that it covers the line's last update and its clearing too.
        # On a full screen, where a shell's window mostly is. (Near the top of a screen with blank rows below,
        # tmux now and then leaves the cursor on the row under a line it rewrapped, as the test above says;
        # a storm there fails about one run in ten under load, nothing the program can see.)
        generator = random.Random(21)
        narrowest, widest, final, steps_after = 20, 70, 50, 5

        def storm(earlier_rows):
            """The final rows of a run through a storm; None where the search ended before the storm."""
            gate = tempfile.mktemp(dir=self.directory.name)
            tmux, status_path, pid_path = self.start_in_tmux(earlier_rows, widest, narrowest=narrowest,
                                                             output_gate=gate)
            pid = self.program_pid(tmux, pid_path)
            self.wait_in_tmux(tmux, lambda rows: any(progress_form(row) >= 0 for row in rows)
                              or waits_in(pid, WRITE_SYSTEM_CALL, 1), "the line showed or the search ended")
            shown_during = 0
            steps_left = steps_after
            deadline = time.monotonic() + TIMEOUT
            while steps_left > 0:
                self.assertLess(time.monotonic(), deadline, "the search did not end")
                tmux.resize(generator.randint(narrowest, widest))
                time.sleep(generator.uniform(0.03, 0.07))
                shown_during += any(b"%" in row for row in tmux.rows())
                if waits_in(pid, WRITE_SYSTEM_CALL, 1):
                    steps_left -= 1
            tmux.resize(final)
            open(gate, "w").close()
            screen = self.final_rows(tmux, status_path)
            return screen if shown_during > 2 else None

        for earlier_rows in (SCREEN_ROWS,):
            with self.subTest(earlier_rows=earlier_rows):
                screen = self.on_longer_pairs(lambda: storm(earlier_rows), "the search ended before the storm")
                reference_gate = tempfile.mktemp(dir=self.directory.name)
                open(reference_gate, "w").close()
                reference, reference_status, _ = self.start_in_tmux(earlier_rows, final, "2>/dev/null",
                                                                    output_gate=reference_gate)
                expected = self.final_rows(reference, reference_status)
                self.assert_same_rows_before_the_report(screen, expected)
                self.assert_same_screen(screen, expected)

    @unittest.skipIf(EMULATOR or SANITIZED, "it times the window's steps and keystrokes against the program's own "
                     "reads and updates, which an emulated processor or the sanitizers stretch many times over")
    def test_enter_pressed_during_the_search_leaves_blank_rows_as_it_does_without_the_line(self):
        # Someone who thinks the search hangs presses Enter: the terminal echoes it, and the cursor goes a row
        # down. The program is held still while each Enter is pressed and whenever the window is read, so that
        # each step is seen however slowly the window answers; it then finds the line on the row above the
        # cursor. Near the top of the screen the cursor moves; on a full screen the screen scrolls.
        presses = 3

        def pressed(earlier_rows):
            """The run's final rows, Enter pressed while the line showed; None where the run ended first."""
            tmux, status_path, pid_path = self.start_in_tmux(earlier_rows, 80)

            def line_on_cursor_row(rows):
                cursor = tmux.cursor_row()
                return (progress_form(rows[cursor]) >= 0
                        and not any(b"%" in row for index, row in enumerate(rows) if index != cursor))

            def line_below_a_blank_row(rows):
                return line_on_cursor_row(rows) and rows[tmux.cursor_row() - 1] == b""

            pid = self.program_pid(tmux, pid_path)
            self.addCleanup(resume, pid)
            if self.wait_in_tmux_or_end(tmux, status_path, line_on_cursor_row, "the line showed", pid) is None:
                return None
            for press in range(presses):
                tmux.send_keys("Enter")
                self.wait_in_tmux(tmux, lambda rows: rows[tmux.cursor_row()] == b""
                                  and progress_form(rows[tmux.cursor_row() - 1]) >= 0,
                                  f"Enter {press + 1} was echoed")
                if self.wait_in_tmux_or_end(tmux, status_path, line_below_a_blank_row,
                                            f"the line moved down after Enter {press + 1}", pid) is None:
                    return None
            resume(pid)
            return self.final_rows(tmux, status_path)

        for earlier_rows in (0, SCREEN_ROWS):
            with self.subTest(earlier_rows=earlier_rows):
                screen = self.on_longer_pairs(lambda: pressed(earlier_rows), "the run ended before the line showed")
                # Without the line, the report begins after a blank row for each Enter.
                expected = self.run_in_tmux(earlier_rows, 80, error_redirection="2>/dev/null")
                report_start = next(index for index, row in enumerate(expected) if row.startswith(b"---"))
                expected[report_start:report_start] = [b""] * presses
                while screen and not screen[-1]:
                    screen.pop()
                while expected and not expected[-1]:
                    expected.pop()
                self.assert_same_screen(screen, expected)

    @unittest.skipIf(EMULATOR or SANITIZED, "it times the window's steps and keystrokes against the program's own "
                     "updates, which an emulated processor or the sanitizers stretch many times over")
    def test_ctrl_c_during_the_search_erases_the_line_and_ends_the_run_as_an_interrupt_does(self):
        # Ctrl-C while the line shows, the program held still meanwhile so that it gets the interrupt while the
        # line is on the screen: the terminal echoes "^C" over the line's start, and the program erases both
        # before it ends. On a window as wide as at the start, near the top of the screen and on a full one;
        # and on a full screen narrowed first, which wraps the line onto the rows below its own.
        interrupted_status = 128 + signal.SIGINT  # as a shell reports a run that an interrupt ended

        def interrupted(earlier_rows, narrowed_to):
            """The run's final rows, Ctrl-C pressed while the line showed; None where the run ended first."""
            tmux, status_path, pid_path = self.start_in_tmux(earlier_rows, 80, outliving_interrupts=True)

            def line_on_cursor_row(rows):
                cursor = tmux.cursor_row()
                return (progress_form(rows[cursor]) == 0
                        and not any(b"%" in row for index, row in enumerate(rows) if index != cursor))

            pid = self.program_pid(tmux, pid_path)
            self.addCleanup(resume, pid)
            if self.wait_in_tmux_or_end(tmux, status_path, line_on_cursor_row, "the line showed", pid) is None:
                return None
            if narrowed_to is not None:
                tmux.resize(narrowed_to)
                self.wait_in_tmux(tmux, lambda rows: sum(b"%" in row or b"Calculando" in row for row in rows) > 1,
                                  "the narrowed window wrapped the line")
            tmux.send_keys("C-c")
            self.wait_in_tmux(tmux, lambda rows: rows[tmux.cursor_row()].startswith(b"^C"), "Ctrl-C was echoed")
            resume(pid)
            return self.final_rows(tmux, status_path, interrupted_status)

        for earlier_rows, narrowed_to in ((0, None), (SCREEN_ROWS, None), (SCREEN_ROWS, 20)):
            with self.subTest(earlier_rows=earlier_rows, narrowed_to=narrowed_to):
                screen = self.on_longer_pairs(lambda: interrupted(earlier_rows, narrowed_to),
                                              "the run ended before the line showed")
                # The earlier output and the prompts, as the window shows them at its final width, and no more.
                columns = narrowed_to or 80
                written = (b".",) * earlier_rows + (FIRST_PROMPT, SECOND_PROMPT)
                expected = [line[start:start + columns].rstrip() for line in written
                            for start in range(0, len(line), columns)]
                # The echo of Ctrl-C is the terminal's own, written where the cursor stood as it is without
                # the line; the erase from the cursor leaves it.
                while screen and screen[-1] in (b"", b"^C"):
                    screen.pop()
                self.assert_same_screen(screen, expected)

    @unittest.skipIf(EMULATOR or SANITIZED, "it times the keystrokes against the program's own updates, which an "
                     "emulated processor or the sanitizers stretch many times over")
    def test_keys_that_move_no_cursor_down_leave_the_rows_above_the_line_alone(self):
        # With echo off, Enter moves nothing on the screen; with keys passed on one by one rather than as
        # lines, a key is no line's end. Either way the line stays on its row, and the screen ends as it
        # does without the line. Each key is left waiting on the terminal while the program is held still,
        # so that its next update finds it there. A key that is echoed shows on the line's row until that
        # update covers it: the window may still show the line when the program has already cleared it, so
        # only a run whose line covers the echo has typed the key during the search.
        def line_on_cursor_row(tmux):
            return lambda rows: progress_form(rows[tmux.cursor_row()]) >= 0

        def typed(modes, key, echo):
            """The run's final rows, `key` typed while the line showed; None where the run ended first."""
            tmux, status_path, pid_path = self.start_in_tmux(0, 80, terminal_modes=modes)
            pid = self.program_pid(tmux, pid_path)
            self.addCleanup(resume, pid)
            if self.wait_in_tmux_or_end(tmux, status_path, line_on_cursor_row(tmux), "the line showed", pid) is None:
                return None
            tmux.send_keys(key)
            self.wait_for_typed_bytes(tmux.query("#{pane_tty}"))
            if echo is not None:
                self.wait_in_tmux(tmux, lambda rows: echo in rows[tmux.cursor_row()], "the key was echoed")
                if self.wait_in_tmux_or_end(tmux, status_path, line_on_cursor_row(tmux), "the line covered the echo",
                                            pid) is None:
                    return None
            resume(pid)
            return self.final_rows(tmux, status_path)

        for modes, key, echo in (("-echo", "Enter", None), ("-icanon", "x", b"x")):
            with self.subTest(modes=modes):
                screen = self.on_longer_pairs(lambda: typed(modes, key, echo), "the run ended before the line showed")
                expected = self.run_in_tmux(0, 80, error_redirection="2>/dev/null")
                while screen and not screen[-1]:
                    screen.pop()
                while expected and not expected[-1]:
                    expected.pop()
                self.assert_same_screen(screen, expected)

    def wait_for_typed_bytes(self, terminal_path):
        """Waits until the terminal at `terminal_path` holds typed bytes that nobody has read."""
        descriptor = os.open(terminal_path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            deadline = time.monotonic() + TIMEOUT
            waiting = array.array("i", [0])
            while fcntl.ioctl(descriptor, termios.FIONREAD, waiting) == 0 and waiting[0] == 0:
                self.assertLess(time.monotonic(), deadline, "the key never reached the terminal")
                time.sleep(0.02)
        finally:
            os.close(descriptor)

    def test_a_job_sent_to_the_background_stops_writing_the_line(self):
        # A shell with job control: the run is stopped (Ctrl-Z) while the line shows, then resumed in the
        # background, where it ends.
        ended = re.compile(rb"status ([0-9]+)\r")

        def stopped_and_resumed():
            """What the window was sent from the stop on; None where the run ended before Ctrl-Z."""
            tmux = Tmux("PS1='$ ' exec bash --norc --noprofile -i", 120, SCREEN_ROWS)
            self.addCleanup(tmux.close)
            self.wait_in_tmux(tmux, lambda rows: rows[0].startswith(b"$"), "the shell prompted")
            tmux.send_keys("-l", f"({shlex.join(COMMAND)} < {shlex.quote(self.pair_path)} > "
                                 f"{shlex.quote(self.output_path)}; echo \"status $?\")")
            tmux.send_keys("Enter")
            self.wait_in_tmux(tmux, lambda rows: any(PROGRESS_TEXT.search(row) or row.startswith(b"status ")
                                                     for row in rows), "the line showed or the run ended")
            tmux.send_keys("C-z")
            rows = self.wait_in_tmux(tmux, lambda rows: any(b"Stopped" in row or row.startswith(b"status ")
                                                            for row in rows), "the job stopped or ended")
            if not any(b"Stopped" in row for row in rows):
                return None
            recording = os.path.join(self.directory.name, "after-stop")
            tmux.record(recording)
            tmux.send_keys("-l", "bg")
            tmux.send_keys("Enter")
            deadline = time.monotonic() + TIMEOUT
            sent = b""
            while not ended.search(sent):
                self.assertLess(time.monotonic(), deadline, f"the run did not end; the window was sent {sent[-500:]!r}")
                time.sleep(0.05)
                if os.path.exists(recording):
                    with open(recording, "rb") as recorded:
                        sent = recorded.read()
            return sent

        sent = self.on_longer_pairs(stopped_and_resumed, "the run ended before it was stopped")
        self.assertEqual(ended.search(sent).group(1), b"0")
        self.assertEqual(self.output(), self.expected_output)
        # From the stop on, the window was sent the shell's and the job's own lines, nothing of the line's.
        for piece in (b"Calculando", b"%", b"\x1b[?7l"):
            self.assertNotIn(piece, sent)

    def test_a_terminal_whose_foreground_is_another_job_is_left_alone(self):
        status, shown, _ = self.run_on_terminal("background")
        self.assertEqual(status, 0)
        self.assertEqual(self.output(), self.expected_output)
        self.assertEqual(shown, b"")

    def test_a_terminal_that_takes_no_control_sequences_is_left_alone(self):
        # An editor's shell buffer names itself dumb; a terminal that names nothing is taken as one.
        for terminal_type in ("dumb", "", None):
            with self.subTest(terminal_type=terminal_type):
                status, shown, _ = self.run_on_terminal("foreground", terminal_type=terminal_type)
                self.assertEqual(status, 0)
                self.assertEqual(self.output(), self.expected_output)
                self.assertEqual(shown, b"")

    def test_standard_error_to_a_file_stays_empty(self):
        error_path = os.path.join(self.directory.name, "error")
        with open(self.pair_path, "rb") as pair, open(self.output_path, "wb") as out, \
                open(error_path, "wb") as error:
            completed = subprocess.run(COMMAND, stdin=pair, stdout=out, stderr=error, timeout=TIMEOUT)
        self.assertEqual(completed.returncode, 0)
        self.assertEqual(self.output(), self.expected_output)
        self.assertEqual(os.path.getsize(error_path), 0)


class TimeLeft(unittest.TestCase):
    """The time left that the line shows, against the time the same run really took after it: a loaded machine
    slows both alike."""

    # The run's share before which the estimate may still be far off, and how far off it may be after it.
    SETTLING_SHARE = 1 / 5
    FACTOR = 3
    # The search's time in the runs measured, in this build on this machine as it is now: long enough for a
    # few updates after the first fifth, short enough to keep the suite fast.
    SEARCH_SECONDS = 3.0

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def write_pair(self, make_pair, length):
        path = os.path.join(self.directory.name, f"pair-{length}")
        with open(path, "wb") as f:
            f.write(make_pair(length))
        return path

    def seconds_of(self, path):
        """The time of a run on the pair at `path`, with nothing shown."""
        with open(path, "rb") as pair:
            started = time.monotonic()
            subprocess.run(COMMAND, stdin=pair, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=TIMEOUT, check=True)
        return time.monotonic() - started

    def length_for(self, make_pair):
        """The length at which a pair that `make_pair` makes takes about SEARCH_SECONDS to search: the search
        costs the square of the length."""
        length = 4000
        while (seconds := self.seconds_of(self.write_pair(make_pair, length))) < 0.3:
            length *= 2
        return int(length * math.sqrt(self.SEARCH_SECONDS / seconds))

    def updates_and_end(self, path):
        """Runs the program on the pair at `path`, standard error the foreground terminal of a session of its
        own; returns each estimate shown, in seconds, with the time it came, the time the line was cleared as
        the search returned (None where it never showed), and the time the run ended, all from its start."""
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        environment = dict(os.environ, TERM=TERMINAL_TYPE)
        with open(path, "rb") as pair:
            started = time.monotonic()
            leader = subprocess.Popen([sys.executable, "-c", SESSION_LEADER, "foreground", *COMMAND], stdin=pair,
                                      stdout=subprocess.DEVNULL, stderr=slave, start_new_session=True,
                                      env=environment)
        self.addCleanup(leader.wait)
        self.addCleanup(leader.kill)
        os.close(slave)
        estimates = []
        shown = b""
        cleared = None
        for chunk in terminal_chunks(self, master, started + TIMEOUT, lambda: shown):
            arrived = time.monotonic() - started
            shown += chunk
            estimates += [(arrived, int(left)) for left in re.findall(rb"\(faltam ([0-9]+) s\)", chunk)]
            if cleared is None and CLEAR_TO_THE_END.search(shown):
                cleared = arrived
        ended = time.monotonic() - started
        self.assertEqual(leader.wait(TIMEOUT), 0)
        self.assertEqual(cleared is None, estimates == [], shown[-300:])
        return estimates, cleared, ended

    def test_the_time_left_is_within_three_times_the_time_the_search_still_took_after_its_first_fifth(self):
        # A pair where nothing can be left out, a random pair where the bound of every state leaves out nearly
        # every sweep, and a related pair whose states' bounds stop early.
        for name, make_pair in (("unmatched", lambda length: unmatched_pair(length)[0]), ("random", random_pair),
                                ("related", related_pair)):
            with self.subTest(name):
                length = self.length_for(make_pair)
                # A search may take another course at another length (sweep every pass, or bound them first):
                # a run too short for two updates after its first fifth is made again at the length that its
                # own time calls for.
                for _ in range(4):
                    estimates, cleared, ended = self.updates_and_end(self.write_pair(make_pair, length))
                    settled = [(at, left) for at, left in estimates if at >= self.SETTLING_SHARE * cleared] \
                        if cleared is not None else []
                    if len(settled) >= 2:
                        break
                    length = int(length * max(1.42, math.sqrt(self.SEARCH_SECONDS / ended)))
                else:
                    self.fail(f"no run showed the line long enough, up to {length} characters")
                for at, left in settled:
                    really_left = cleared - at
                    # Shown rounded up to whole seconds.
                    self.assertTrue(really_left / self.FACTOR <= left and left - 1 < self.FACTOR * really_left,
                                    f"{length} characters: {left} s shown at {at:.2f} s, {really_left:.2f} s "
                                    f"really left; every estimate: {estimates}, cleared at {cleared:.2f} s")


class NonBlockingStreams(unittest.TestCase):
    """Standard streams whose pipes were left non-blocking by whoever made them are waited for."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def test_input_waits_for_lines_that_come_later(self):
        reader, writer = os.pipe()
        os.set_blocking(reader, False)
        output_path = os.path.join(self.directory.name, "out")
        with open(output_path, "wb") as out:
            process = subprocess.Popen(COMMAND, stdin=reader, stdout=out, stderr=subprocess.PIPE)
        os.close(reader)
        with os.fdopen(writer, "wb", buffering=0) as lines:
            for line in (b"ACGT\n", b"ACG\n", b"\n"):
                time.sleep(0.3)  # the program reads an empty pipe meanwhile
                lines.write(line)
        _, error = process.communicate(timeout=TIMEOUT)
        self.assertEqual(process.returncode, 0)
        self.assertEqual(error, b"")
        with open(output_path, "rb") as written:
            self.assertEqual(written.read(), DIALOGUE + report(b"ACGT", b"ACG-", b"ACG-", 1))

    def test_output_waits_while_a_slow_reader_keeps_the_pipe_full(self):
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096)  # the smallest a pipe holds, one page
        os.set_blocking(writer, False)
        pair, expected = identical_pair(3000)
        self.assertGreater(len(expected), 3 * 4096)
        pair_path = os.path.join(self.directory.name, "pair")
        with open(pair_path, "wb") as f:
            f.write(pair)
        with open(pair_path, "rb") as stdin:
            process = subprocess.Popen(COMMAND, stdin=stdin, stdout=writer, stderr=subprocess.PIPE)
        os.close(writer)
        time.sleep(0.3)  # the pipe fills up
        received = b""
        while chunk := os.read(reader, 512):
            received += chunk
            time.sleep(0.005)
        _, error = process.communicate(timeout=TIMEOUT)
        self.assertEqual(process.returncode, 0)
        self.assertEqual(error, b"")
        self.assertEqual(received, expected)


class Faults(unittest.TestCase):
    """Failed reads and writes end the run with the report on standard error and status 1."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.output_path = os.path.join(self.directory.name, "out")

    def run_faulty(self, input_bytes=b"ACGT\nACG\n\n", stdin=None, preexec_fn=None, stdout_path=None,
                   stdout=None):
        """Runs the program; returns (status, what reached the output file, standard error)."""
        path = stdout_path or self.output_path
        with open(path, "wb") as out:
            process = subprocess.Popen(COMMAND, stdin=stdin if stdin is not None else subprocess.PIPE,
                                       stdout=stdout if stdout is not None else out, stderr=subprocess.PIPE,
                                       preexec_fn=preexec_fn)
            _, error = process.communicate(None if stdin is not None else input_bytes, timeout=TIMEOUT)
        with open(path, "rb") as written:
            return process.returncode, written.read(), error

    def assert_error_report(self, error, message, class_name=b"EInOutError"):
        match = error_report_pattern(MODULE, class_name).fullmatch(error)
        self.assertIsNotNone(match, error)
        self.assertEqual(match.group(2), message)
        return match.group(1)

    def test_output_on_a_full_device_is_disk_full(self):
        with open("/dev/full", "wb") as full:
            status, _, error = self.run_faulty(stdout=full)
        self.assertEqual(status, 1)
        self.assert_error_report(error, b"Disk full.")

    def test_closed_input_writes_the_held_prompt_then_the_report(self):
        status, written, error = self.run_faulty(stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(0))
        self.assertEqual(status, 1)
        self.assertEqual(written, FIRST_PROMPT)
        read_location = self.assert_error_report(error, b"I/O error 104.")
        status, _, error = self.run_faulty(preexec_fn=lambda: os.close(1))
        self.assertEqual(status, 1)
        write_location = self.assert_error_report(error, b"I/O error 105.")
        self.assertNotEqual(read_location, write_location)

    def test_input_from_a_directory_is_reported_by_its_error_number(self):
        directory = os.open(self.directory.name, os.O_RDONLY)
        self.addCleanup(os.close, directory)
        status, written, error = self.run_faulty(stdin=directory)
        self.assertEqual(status, 1)
        self.assertEqual(written, FIRST_PROMPT)
        self.assert_error_report(error, b"I/O error 21.")

    def test_output_pipe_without_a_reader_is_a_failed_write_not_a_signal(self):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            status, _, error = self.run_faulty(stdout=writer)
        finally:
            os.close(writer)
        self.assertEqual(status, 1)
        self.assert_error_report(error, b"I/O error 32.")

    def test_a_short_write_goes_on_until_the_file_refuses_more(self):
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (200, 200))
        status, written, error = self.run_faulty(preexec_fn=limit)
        self.assertEqual(status, 1)
        self.assertEqual(written, (DIALOGUE + report(b"ACGT", b"ACG-", b"ACG-", 1))[:200])
        self.assert_error_report(error, b"I/O error 27.")

    def test_a_failure_writing_the_last_held_output_is_reported(self):
        whole = DIALOGUE + report(b"ACGT", b"ACG-", b"ACG-", 1)
        full_blocks = len(whole) // 128 * 128
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (full_blocks, full_blocks))
        status, written, error = self.run_faulty(preexec_fn=limit)
        self.assertEqual(status, 1)
        self.assertEqual(written, whole[:full_blocks])
        self.assert_error_report(error, b"I/O error 27.")

    @unittest.skipIf(SANITIZED, "the sanitizers need more address space than the limit leaves")
    @unittest.skipIf(EMULATOR, "the limit would bound the emulator's own mappings, which it places at random")
    def test_a_line_too_long_for_memory_ends_with_a_clear_report(self):
        huge = os.path.join(self.directory.name, "huge")
        with open(huge, "wb") as f:
            f.truncate(1 << 30)  # a gigabyte of NUL bytes, with no line end
        limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (256 << 20, 256 << 20))
        with open(huge, "rb") as stdin:
            status, written, error = self.run_faulty(stdin=stdin, preexec_fn=limit)
        self.assertEqual(status, 1)
        self.assertEqual(written, FIRST_PROMPT)
        self.assert_error_report(error, b"Out of memory.", class_name=b"EOutOfMemory")

    @unittest.skipIf(SANITIZED, "the sanitizers need more address space than the limit leaves")
    @unittest.skipIf(EMULATOR, "the limit would bound the emulator's own mappings, which it places at random")
    def test_memory_short_at_the_start_is_reported_at_every_limit(self):
        whole = DIALOGUE + report(b"ACGT", b"ACG-", b"ACG-", 1)

        def run_limited(limit):
            return subprocess.run(["prlimit", f"--as={limit}", *COMMAND], input=b"ACGT\nACG\n\n",
                                  capture_output=True, timeout=TIMEOUT)

        # The dynamic loader, not the program, ends a run it cannot bring up
        # with this status.
        loader_failure = 127

        def loaded(limit):
            return run_limited(limit).returncode != loader_failure

        # The footprint: the least limit under which the loader brings the program up.
        low, high = 1 << 20, 64 << 20
        self.assertTrue(loaded(high))
        while high - low > 4096:
            middle = (low + high) // 2
            low, high = (low, middle) if loaded(middle) else (middle, high)
        out_of_memory = 0
        for limit in range(high, high + (16 << 20), 4096):
            completed = run_limited(limit)
            self.assertGreaterEqual(completed.returncode, 0, f"ended by a signal under {limit} bytes")
            if completed.returncode == loader_failure:
                continue
            if completed.returncode == 0:
                self.assertEqual(completed.stdout, whole)
                break
            self.assertEqual(completed.returncode, 1, completed.stderr)
            self.assert_error_report(completed.stderr, b"Out of memory.", class_name=b"EOutOfMemory")
            out_of_memory += 1
        else:
            self.fail("no run succeeded")
        self.assertGreater(out_of_memory, 0, "the steps began above the memory the run needs")

    def test_the_same_failure_is_located_alike_on_every_run(self):
        with open("/proc/sys/kernel/randomize_va_space") as setting:
            if setting.read().strip() == "0":
                self.skipTest("address randomisation is off")
        locations = set()
        for _ in range(2):
            with open("/dev/full", "wb") as full:
                status, _, error = self.run_faulty(stdout=full)
            self.assertEqual(status, 1)
            locations.add(self.assert_error_report(error, b"Disk full."))
        self.assertEqual(len(locations), 1, locations)

    def test_a_full_device_is_written_at_once_before_any_read(self):
        # Input is an open pipe that never gets a line: a read would wait for ever.
        reader, writer = os.pipe()
        self.addCleanup(os.close, writer)
        with open("/dev/full", "wb") as full:
            completed = subprocess.run(COMMAND, stdin=reader, stdout=full, stderr=subprocess.PIPE, timeout=TIMEOUT)
        os.close(reader)
        self.assertEqual(completed.returncode, 1)
        self.assert_error_report(completed.stderr, b"Disk full.")

    @unittest.skipIf(EMULATOR, "the emulator's own writes count in the process's figures")
    def test_the_null_device_is_written_at_once_before_any_read(self):
        reader, writer = os.pipe()
        with open(os.devnull, "wb") as null:
            process = subprocess.Popen(COMMAND, stdin=reader, stdout=null, stderr=subprocess.PIPE)
        os.close(reader)
        self.addCleanup(process.wait, TIMEOUT)
        self.addCleanup(process.kill)
        deadline = time.monotonic() + TIMEOUT
        written = 0
        while written < len(FIRST_PROMPT):
            self.assertLess(time.monotonic(), deadline, "the prompt was held back")
            time.sleep(0.05)
            with open(f"/proc/{process.pid}/io") as io:
                written = int(re.search(r"^wchar: (\d+)$", io.read(), re.MULTILINE).group(1))
        # Written while the input pipe is still empty (a sanitizer's runtime may write too).
        self.assertGreaterEqual(written, len(FIRST_PROMPT))
        os.write(writer, b"ACGT\nACG\n\n")
        os.close(writer)
        self.assertEqual(process.wait(TIMEOUT), 0)

    def test_a_deleted_executable_is_still_named_as_it_was_started(self):
        copy = os.path.join(self.directory.name, "started-as")
        shutil.copy2(PROGRAM, copy)
        master, slave = pty.openpty()
        process = subprocess.Popen(EMULATOR + [copy], stdin=subprocess.PIPE, stdout=slave, stderr=subprocess.PIPE)
        self.addCleanup(process.kill)
        os.close(slave)
        shown = b""
        while FIRST_PROMPT not in shown:
            ready, _, _ = select.select([master], [], [], TIMEOUT)
            self.assertTrue(ready, "no prompt")
            shown += os.read(master, 4096)
        os.remove(copy)
        shutil.copy2(PROGRAM, copy)  # a new version in its place
        os.close(master)  # the terminal goes: the next write fails
        _, error = process.communicate(b"ACGT\n", timeout=TIMEOUT)
        self.assertEqual(process.returncode, 1)
        match = error_report_pattern("started-as").fullmatch(error)
        self.assertIsNotNone(match, error)

    @unittest.skipIf(EMULATOR, "the emulator answers for the link to the running file itself")
    def test_a_program_whose_file_cannot_be_named_goes_by_the_name_it_was_started_by_or_its_own(self):
        # A path longer than the system allows has a link to the running file
        # that cannot be read; the program is started from a folder that deep
        # by a path relative to it.
        folder = os.open(self.directory.name, os.O_RDONLY)
        for _ in range(24):
            os.mkdir("d" * 200, dir_fd=folder)
            deeper = os.open("d" * 200, os.O_RDONLY, dir_fd=folder)
            os.close(folder)
            folder = deeper
        self.addCleanup(os.close, folder)
        copy = os.open("copy", os.O_WRONLY | os.O_CREAT, 0o755, dir_fd=folder)
        with open(PROGRAM, "rb") as program, os.fdopen(copy, "wb") as copied:
            shutil.copyfileobj(program, copied)
        for started_as, module in (("", "alinhamento"), ("/elsewhere/given-name", "given-name")):
            with self.subTest(started_as=started_as), open("/dev/full", "wb") as full:
                completed = subprocess.run([started_as], executable="./copy", preexec_fn=lambda: os.fchdir(folder),
                                           input=b"ACGT\nACG\n\n", stdout=full, stderr=subprocess.PIPE,
                                           timeout=TIMEOUT)
                self.assertEqual(completed.returncode, 1)
                error = completed.stderr
                if SANITIZED:
                    # The sanitizers' runtime cannot read the link either, and says so.
                    error = re.sub(rb"==[0-9]+==WARNING: reading executable name failed[^\n]*\n", b"", error)
                match = error_report_pattern(module).fullmatch(error)
                self.assertIsNotNone(match, completed.stderr)


if __name__ == "__main__":
    require_program()
    unittest.main(verbosity=2)
