"""The program with its standard streams redirected to files and pipes, as on every system."""

import os
import random
import select
import subprocess
import tempfile
import unittest

from support import COMMAND, DIALOGUE, TIMEOUT, report


def run(input_bytes=b"", **popen):
    """Runs the program on `input_bytes` with the given redirections; returns the completed process."""
    return subprocess.run(COMMAND, input=input_bytes if "stdin" not in popen else None,
                          capture_output="stdout" not in popen, timeout=TIMEOUT, **popen)


class Redirected(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def path(self, name):
        return os.path.join(self.directory.name, name)

    def test_output_to_a_file_is_the_dialogue_and_report_byte_for_byte(self):
        with open(self.path("out"), "wb") as out:
            completed = run(b"ACGT\r\nACG\n\n", stdout=out, stderr=subprocess.PIPE)
        self.assertEqual(completed.returncode, 0)
        self.assertEqual(completed.stderr, b"")
        with open(self.path("out"), "rb") as out:
            written = out.read()
        self.assertEqual(written, DIALOGUE + report(b"ACGT", b"ACG-", b"ACG-", 1))
        self.assertEqual(written.count(b"\n"), written.count(b"\r\n"))

    def test_input_from_an_empty_file_gives_the_initial_best_and_ends(self):
        with open(self.path("empty"), "wb"):
            pass
        with open(self.path("empty"), "rb") as empty:
            completed = run(stdin=empty, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(completed.returncode, 0)
        self.assertEqual(completed.stdout, DIALOGUE + report(b"", b"", b"", -9999))
        self.assertEqual(completed.stderr, b"")

    def test_where_every_arrangement_scores_exactly_the_initial_best_the_first_is_named(self):
        # Two lines with no letter in common and no gap score -1 a position, and a gap padded onto the shorter
        # -2: -9999 in every arrangement, though the arrangements differ. The first arrangement reached is the
        # padded second line itself.
        letters = random.Random(9999)

        def drawn(alphabet, length):
            return "".join(letters.choices(alphabet, k=length)).encode()

        cases = (
            ("9999 letters against 9999", drawn("AB", 9999), drawn("CGT", 9999)),
            ("201 letters and 4899 gaps against 5100", drawn("AB", 5100), drawn("CGT", 201)),
            ("5100 letters against 201 and 4899 gaps", drawn("AB", 201), drawn("CGT", 5100)),
        )
        for name, first, second in cases:
            with self.subTest(name):
                length = max(len(first), len(second))
                padded_first, padded_second = first.ljust(length, b"-"), second.ljust(length, b"-")
                completed = run(first + b"\n" + second + b"\n\n")
                self.assertEqual(completed.returncode, 0)
                self.assertEqual(completed.stdout,
                                 DIALOGUE + report(padded_first, padded_second, padded_second, -9999))

    def test_every_byte_of_a_line_is_kept(self):
        line = bytes(b for b in range(256) if b not in (10, 13, 26))
        completed = run(line + b"\n" + line + b"\r\n\n")
        self.assertEqual(completed.returncode, 0)
        self.assertEqual(completed.stdout, DIALOGUE + report(line, line, line, len(line)))

    def test_a_pipe_gets_the_end_of_the_report_only_after_the_closing_line(self):
        with subprocess.Popen(COMMAND, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as process:
            process.stdin.write(b"ACGT\nACG\n")
            process.stdin.flush()
            whole = DIALOGUE + report(b"ACGT", b"ACG-", b"ACG-", 1)
            held_back = len(whole) % 128
            received = b""
            while len(received) < len(whole) - held_back:
                chunk = os.read(process.stdout.fileno(), 4096)
                self.assertTrue(chunk, "output ended early")
                received += chunk
            self.assertEqual(received, whole[: len(whole) - held_back])
            # The program now waits for the closing line, holding the rest.
            ready, _, _ = select.select([process.stdout], [], [], 0.5)
            self.assertEqual(ready, [])
            process.stdin.write(b"\n")
            process.stdin.close()
            received += process.stdout.read()
            self.assertEqual(received, whole)
            self.assertEqual(process.wait(TIMEOUT), 0)
