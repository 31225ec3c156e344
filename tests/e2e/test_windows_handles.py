"""The Windows build started without some of its standard handles, as a parent that gives it none leaves
them: a missing input or output is reported as one that cannot be opened, and a missing error stream
leaves the run as it is."""

import os
import subprocess
import sys
import unittest

from support import (DIALOGUE, EMULATOR, FIRST_PROMPT, MODULE, PROGRAM, TIMEOUT, error_report_pattern, report,
                     require_program)

LAUNCHER = os.environ.get("ALINHAMENTO_START_WITHOUT_HANDLES", "")


def windows_path(path):
    """`path` as a Windows program under Wine names it: Wine's drive Z is the root of this system."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def start_without(missing, input_bytes=b"ACGT\nACG\n\n"):
    """Runs the program with the handles that `missing` names (i, o, e) missing; returns the completed
    process of the launcher, whose status is the program's."""
    return subprocess.run(EMULATOR + [LAUNCHER, missing, windows_path(PROGRAM)], input=input_bytes,
                          capture_output=True, timeout=TIMEOUT)


class MissingHandles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Wine makes its prefix at its first start, and says so on standard error.
        subprocess.run(EMULATOR + [LAUNCHER], capture_output=True, timeout=TIMEOUT)

    def assert_failed_with(self, completed, output, message):
        self.assertEqual(completed.returncode, 1, completed.stderr)
        self.assertEqual(completed.stdout, output)
        match = error_report_pattern(MODULE).fullmatch(completed.stderr)
        self.assertIsNotNone(match, completed.stderr)
        self.assertEqual(match.group(2), message)

    def test_no_input_is_input_that_cannot_be_opened(self):
        self.assert_failed_with(start_without("i"), FIRST_PROMPT, b"I/O error 104.")

    def test_no_output_is_output_that_cannot_be_opened(self):
        self.assert_failed_with(start_without("o"), b"", b"I/O error 105.")
        # The first prompt is written before the first read.
        self.assert_failed_with(start_without("io"), b"", b"I/O error 105.")

    def test_no_error_stream_leaves_a_run_unchanged_and_a_failed_one_silent(self):
        completed = start_without("e")
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                         (0, DIALOGUE + report(b"ACGT", b"ACG-", b"ACG-", 1), b""))
        completed = start_without("ie")
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr), (1, FIRST_PROMPT, b""))


if __name__ == "__main__":
    require_program()
    if not LAUNCHER:
        sys.exit("ALINHAMENTO_START_WITHOUT_HANDLES names the program that starts another without handles")
    unittest.main(verbosity=2)
