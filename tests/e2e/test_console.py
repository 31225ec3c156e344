"""Runs the built program as a user would: through files, pipes and a terminal."""

import os
import pty
import resource
import select
import subprocess
import tempfile
import time
import unittest

from redirected import Redirected  # noqa: F401 (run here as well)
from support import (COMMAND, DIALOGUE, EMULATOR, FIRST_PROMPT, MODULE, SECOND_PROMPT, TIMEOUT, error_report_pattern,
                     report, require_program)

SANITIZED = os.environ.get("ALINHAMENTO_SANITIZED") == "1"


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
        time.sleep(0.3)
        self.assertIsNone(process.poll(), "the run ended before Enter was pressed")
        os.write(master, b"\r")
        self.assertEqual(process.wait(TIMEOUT), 0)
        self.assertIn(b"2a. sequencia: GATTACA", self.screen)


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


if __name__ == "__main__":
    require_program()
    unittest.main(verbosity=2)
