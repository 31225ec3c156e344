"""Runs the Windows build under Wine as a user would: through files, pipes and a console in a terminal."""

import os
import random
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid

from redirected import Redirected  # noqa: F401 (run here as well)
from support import (COMMAND, EMULATOR, FIRST_PROMPT, MODULE, PROGRAM, PROGRESS_SEARCH_SECONDS, PROGRESS_TEXT,
                     SECOND_PROMPT, TIMEOUT, Tmux, error_report_pattern, unmatched_pair, require_program,
                     search_length_for)

# Windows error codes for a write to a pipe whose reader has gone, and for a
# full device, as Windows and Wine give them.
BROKEN_PIPE_CODES = {b"109", b"232", b"233"}
DISK_FULL_CODES = {b"39", b"112"}
# Another Windows build of the program (the 64-bit one beside the 32-bit one) to compare with, if any.
OTHER_PROGRAM = os.environ.get("ALINHAMENTO_OTHER_EXE", "")


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed (Debian package tmux)")
class Console(unittest.TestCase):
    """The program in a console that Wine keeps in a real terminal (tmux), read off the rendered screen."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.tmux = ["tmux", "-L", f"alinhamento-{uuid.uuid4().hex}", "-f", "/dev/null"]
        self.session = "console"
        self.status_path = os.path.join(self.directory.name, "status")

    def start(self, redirections=""):
        """Starts the program in the console, its standard streams redirected by the shell as given, once
        all the terminal is sent is recorded (see sent()). The shell stays after it, so that the screen
        stays as the program left it, and then sets the window's title to Tmux.FINISHED_TITLE."""
        go_path = os.path.join(self.directory.name, "go")
        self.record_path = os.path.join(self.directory.name, "sent")
        script = (f"while [ ! -e {shlex.quote(go_path)} ]; do sleep 0.05; done; {shlex.join(COMMAND)} "
                  f"{redirections}; echo $? > {shlex.quote(self.status_path)}; {Tmux.SET_FINISHED_TITLE}; "
                  "exec sleep infinity")
        subprocess.run(self.tmux + ["new-session", "-d", "-s", self.session, "-x", "120", "-y", "50",
                                    "sh", "-c", script], check=True)
        self.addCleanup(subprocess.run, self.tmux + ["kill-server"], capture_output=True)
        subprocess.run(self.tmux + ["pipe-pane", "-t", self.session, "-o",
                                    f"cat >> {shlex.quote(self.record_path)}"], check=True)
        open(go_path, "w").close()

    def sent(self):
        """All the terminal was sent since the program started."""
        with open(self.record_path, "rb") as recorded:
            return recorded.read()

    def wait_until_finished(self):
        """Waits until the shell has set the window's title after the run: all the program wrote is on the
        screen then. Returns the run's status."""
        deadline = time.monotonic() + TIMEOUT
        while subprocess.run(self.tmux + ["display-message", "-p", "-t", self.session, "#{pane_title}"],
                             check=True, capture_output=True, text=True).stdout.strip() != Tmux.FINISHED_TITLE:
            self.assertLess(time.monotonic(), deadline, "the run did not end")
            time.sleep(0.1)
        with open(self.status_path) as status:
            return status.read().strip()

    def screen(self):
        return subprocess.run(self.tmux + ["capture-pane", "-p", "-t", self.session], check=True,
                              capture_output=True).stdout

    def wait_for_screen(self, expected):
        deadline = time.monotonic() + TIMEOUT
        while expected not in (screen := self.screen()):
            self.assertLess(time.monotonic(), deadline, f"{expected!r} never showed; screen:\n{screen.decode()}")
            time.sleep(0.1)
        return screen

    def type_line(self, text):
        subprocess.run(self.tmux + ["send-keys", "-t", self.session, "-l", text], check=True)
        subprocess.run(self.tmux + ["send-keys", "-t", self.session, "Enter"], check=True)

    def test_each_prompt_shows_before_the_answer_and_enter_ends_the_run(self):
        self.start()
        self.wait_for_screen(FIRST_PROMPT.rstrip())
        self.type_line("GATTACA")
        screen = self.wait_for_screen(SECOND_PROMPT.rstrip())
        # The console echoed the typing after the first prompt.
        self.assertIn(FIRST_PROMPT + b"GATTACA", screen)
        self.type_line("TACAGAT")
        screen = self.wait_for_screen(b"Pontuacao obtida com o alinhamento :7")
        self.assertIn(b"2a. sequencia: GATTACA", screen)
        time.sleep(0.5)
        self.assertFalse(os.path.exists(self.status_path), "the run ended before Enter was pressed")
        subprocess.run(self.tmux + ["send-keys", "-t", self.session, "Enter"], check=True)
        self.assertEqual(self.wait_until_finished(), "0")

    def test_a_long_search_shows_the_line_and_leaves_the_console_blank(self):
        length = search_length_for(PROGRESS_SEARCH_SECONDS, self.directory.name)
        pair, expected_output = unmatched_pair(length)
        pair_path = os.path.join(self.directory.name, "pair")
        output_path = os.path.join(self.directory.name, "out")
        with open(pair_path, "wb") as f:
            f.write(pair)
        self.start(f"< {shlex.quote(pair_path)} > {shlex.quote(output_path)}")
        # The line shows for seconds, but what is on the screen is read only now and then: what the console
        # sent the terminal while the program ran holds every update.
        self.assertEqual(self.wait_until_finished(), "0")
        self.assertRegex(self.sent(), PROGRESS_TEXT)
        self.assertEqual(self.screen().strip(), b"")
        with open(output_path, "rb") as written:
            self.assertEqual(written.read(), expected_output)


class Faults(unittest.TestCase):
    """Failed writes end the run with the report naming the executable and status 1."""

    def run_with_output(self, stdout):
        return subprocess.run(COMMAND, input=b"ACGT\nACG\n\n", stdout=stdout, stderr=subprocess.PIPE,
                              timeout=TIMEOUT)

    def assert_error_code(self, error, codes):
        match = error_report_pattern(MODULE).fullmatch(error)
        self.assertIsNotNone(match, error)
        self.assertTrue(match.group(2).startswith(b"I/O error "), match.group(2))
        self.assertIn(match.group(2)[len(b"I/O error "):-1], codes)

    def test_output_on_a_full_device(self):
        with open("/dev/full", "wb") as full:
            completed = self.run_with_output(full)
        self.assertEqual(completed.returncode, 1)
        self.assert_error_code(completed.stderr, DISK_FULL_CODES)

    def test_output_pipe_without_a_reader(self):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            completed = self.run_with_output(writer)
        finally:
            os.close(writer)
        self.assertEqual(completed.returncode, 1)
        self.assert_error_code(completed.stderr, BROKEN_PIPE_CODES)


class LongPath(unittest.TestCase):
    """The executable started from a folder so deep that its path outgrows any buffer of a fixed size."""

    def test_a_failure_names_the_module_whatever_the_length_of_its_path(self):
        for length in (200, 1100):
            with self.subTest(length=length), tempfile.TemporaryDirectory() as directory:
                folder = directory
                while len(folder) + len(MODULE) + 1 < length:
                    folder = os.path.join(folder, "d" * min(200, length - len(folder) - len(MODULE) - 2))
                os.makedirs(folder)
                copy = os.path.join(folder, MODULE)
                shutil.copy2(PROGRAM, copy)
                self.skip_where_wine_starts_nothing_from(folder)
                with open("/dev/full", "wb") as full:
                    completed = subprocess.run(EMULATOR + [copy], input=b"ACGT\nACG\n\n", stdout=full,
                                               stderr=subprocess.PIPE, timeout=TIMEOUT)
                self.assertEqual(completed.returncode, 1)
                self.assertIsNotNone(error_report_pattern(MODULE).fullmatch(completed.stderr), completed.stderr)

    def skip_where_wine_starts_nothing_from(self, folder):
        """Skips when Wine cannot start even a program of its own from `folder` (as Wine 8, started by its
        `wine` script rather than by its loader, cannot from a path longer than about 260 characters)."""
        prefix = os.environ.get("WINEPREFIX")
        if not prefix:
            return
        own = os.path.join(folder, "hostname.exe")
        shutil.copy2(os.path.join(prefix, "drive_c", "windows", "system32", "hostname.exe"), own)
        if not subprocess.run(EMULATOR + [own], capture_output=True, timeout=TIMEOUT).stdout.strip():
            self.skipTest(f"Wine starts no program from a folder of {len(folder)} characters")


def random_pair(length, seed):
    """Two random lines over the letters and the gap symbol, the second shorter, with the closing line."""
    generator = random.Random(seed)
    first = "".join(generator.choices("ACGT-", k=length)).encode()
    second = "".join(generator.choices("ACGT-", k=length - length // 3)).encode()
    return first + b"\n" + second + b"\n\n"


@unittest.skipUnless(OTHER_PROGRAM, "ALINHAMENTO_OTHER_EXE names no other Windows build to compare with")
class SameAsTheOtherBuild(unittest.TestCase):
    """Both Windows builds give the same bytes on standard output and standard error and the same exit
    status on the same input; an error report differs only in its location, an offset in each build's
    own code."""

    INPUTS = {
        "a pair with CR LF and LF": b"ACGT\r\nACG\n\n",
        "no input at all": b"",
        "every byte but the line ends": bytes(b for b in range(256) if b not in (10, 13, 26)) * 2 + b"\n\n\n",
        "byte 26 ending a line early": b"GAT\x1aTACA\nTACAGAT\n\n",
        "GATTACA and TACAGAT": b"GATTACA\nTACAGAT\n\n",
        **{f"a random pair of {length}": random_pair(length, length) for length in (2, 9, 33, 250, 2000)},
    }

    def run_both(self, input_bytes, stdout=subprocess.PIPE):
        return [subprocess.run(EMULATOR + [program], input=input_bytes, stdout=stdout, stderr=subprocess.PIPE,
                               timeout=TIMEOUT) for program in (PROGRAM, OTHER_PROGRAM)]

    def test_the_same_input_gives_the_same_output(self):
        for name, input_bytes in self.INPUTS.items():
            with self.subTest(name):
                this, other = self.run_both(input_bytes)
                self.assertEqual((this.returncode, this.stderr), (0, b""))
                self.assertEqual((this.returncode, this.stdout, this.stderr),
                                 (other.returncode, other.stdout, other.stderr))

    def test_a_failed_write_gives_the_same_report_but_for_its_location(self):
        with open("/dev/full", "wb") as full:
            this, other = self.run_both(b"ACGT\nACG\n\n", stdout=full)
        self.assertEqual((this.returncode, other.returncode), (1, 1))
        location = re.compile(rb" at [0-9A-F]{8}\.")
        self.assertRegex(this.stderr, location)
        self.assertEqual(location.sub(b" at (location).", this.stderr),
                         location.sub(b" at (location).", other.stderr))


if __name__ == "__main__":
    require_program()
    unittest.main(verbosity=2)
