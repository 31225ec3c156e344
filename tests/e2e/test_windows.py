"""Runs the Windows build under Wine as a user would: through files, pipes and a console in a terminal."""

import os
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid

from redirected import Redirected  # noqa: F401 (run here as well)
from support import (COMMAND, FIRST_PROMPT, MODULE, PROGRESS_SEARCH_SECONDS, PROGRESS_TEXT, SECOND_PROMPT, TIMEOUT,
                     error_report_pattern, identical_pair, require_program, search_length_for)

# Windows error codes for a write to a pipe whose reader has gone, and for a
# full device, as Windows and Wine give them.
BROKEN_PIPE_CODES = {b"109", b"232", b"233"}
DISK_FULL_CODES = {b"39", b"112"}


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
        """Starts the program in the console, its standard streams redirected by the shell as given.

        The shell stays after it, so that the screen stays as the program left it."""
        script = (f"{shlex.join(COMMAND)} {redirections}; echo $? > {shlex.quote(self.status_path)}; "
                  "exec sleep infinity")
        subprocess.run(self.tmux + ["new-session", "-d", "-s", self.session, "-x", "120", "-y", "50",
                                    "sh", "-c", script], check=True)
        self.addCleanup(subprocess.run, self.tmux + ["kill-server"], capture_output=True)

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
        self.assertEqual(self.wait_for_status(), "0")

    def test_a_long_search_shows_the_line_and_leaves_the_console_blank(self):
        length = search_length_for(PROGRESS_SEARCH_SECONDS, self.directory.name)
        pair, expected_output = identical_pair(length)
        pair_path = os.path.join(self.directory.name, "pair")
        output_path = os.path.join(self.directory.name, "out")
        with open(pair_path, "wb") as f:
            f.write(pair)
        self.start(f"< {shlex.quote(pair_path)} > {shlex.quote(output_path)}")
        screen = self.wait_for_screen(b"Calculando o alinhamento otimo: ")
        self.assertRegex(screen, PROGRESS_TEXT)
        self.assertEqual(self.wait_for_status(), "0")
        self.assertEqual(self.screen().strip(), b"")
        with open(output_path, "rb") as written:
            self.assertEqual(written.read(), expected_output)

    def wait_for_status(self):
        deadline = time.monotonic() + TIMEOUT
        while True:
            if os.path.exists(self.status_path):
                with open(self.status_path) as status:
                    text = status.read().strip()
                if text:
                    return text
            self.assertLess(time.monotonic(), deadline, "the run did not end after Enter")
            time.sleep(0.1)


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


if __name__ == "__main__":
    require_program()
    unittest.main(verbosity=2)
