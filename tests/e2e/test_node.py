"""The WebAssembly build under Node.js: every case of the console suite that Node.js lets a program meet,
and the same bytes as the Linux build on random pairs.

ALINHAMENTO_EXE names the build's alinhamento.js and ALINHAMENTO_EMULATOR the node that runs it;
ALINHAMENTO_LINUX_EXE names the Linux build to compare with."""

import concurrent.futures
import os
import random
import re
import subprocess
import unittest

from support import COMMAND, DIALOGUE, EMULATOR, MODULE, PROGRAM, TIMEOUT, error_report_pattern, report, \
    require_program
# The console suite, run here as it stands but for the cases below.
from test_console import Faults, NonBlockingStreams, ProgressLine, Redirected, Terminal  # noqa: F401

LINUX_PROGRAM = os.environ.get("ALINHAMENTO_LINUX_EXE", "")

# What Node.js itself does that no program it runs can change.
NOT_UNDER_NODE = {
    (Faults, "test_closed_input_writes_the_held_prompt_then_the_report"):
        "Node.js opens the null device in place of a standard stream that is closed when it starts",
    (ProgressLine, "test_enter_pressed_during_the_search_leaves_blank_rows_as_it_does_without_the_line"):
        "Node.js cannot ask the terminal for the lines typed and not read yet",
    (Faults, "test_a_deleted_executable_is_still_named_as_it_was_started"):
        "Node.js aborts at its exit when the terminal it started on has gone: it cannot restore its settings",
}
for (suite, name), reason in NOT_UNDER_NODE.items():
    setattr(suite, name, unittest.skip(reason)(getattr(suite, name)))


def random_pair(generator):
    """A random pair with its closing line: lengths from none to a few thousand, over four letters, with or
    without the gap symbol, or over every byte but those that end a line."""
    alphabet = generator.choice([b"ACGT", b"ACGT-", b"AB", bytes(b for b in range(256) if b not in (10, 13, 26))])
    lengths = [generator.choice([generator.randrange(40), generator.randrange(3000)]) for _ in range(2)]
    first, second = (bytes(generator.choices(alphabet, k=length)) for length in lengths)
    return first + b"\n" + second + b"\n\n"


def run(command, input_bytes, **redirections):
    completed = subprocess.run(command, input=input_bytes, capture_output=not redirections, timeout=TIMEOUT,
                               **redirections)
    return completed.returncode, completed.stdout, completed.stderr


@unittest.skipUnless(LINUX_PROGRAM, "ALINHAMENTO_LINUX_EXE names no Linux build to compare with")
class SameAsTheLinuxBuild(unittest.TestCase):
    """The same standard output, standard error and exit status as the Linux build on the same input."""

    PAIRS = 200

    def test_random_pairs_give_the_same_bytes(self):
        generator = random.Random(22)
        pairs = [random_pair(generator) for _ in range(self.PAIRS)]
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            wasm = list(pool.map(lambda pair: run(COMMAND, pair), pairs))
            linux = list(pool.map(lambda pair: run([LINUX_PROGRAM], pair), pairs))
        for index, (pair, this, other) in enumerate(zip(pairs, wasm, linux)):
            with self.subTest(pair=index, length=len(pair)):
                self.assertEqual(this[0], 0, this[2])
                self.assertEqual(this, other)

    def test_a_failed_write_gives_the_same_report_but_for_its_module_and_location(self):
        reports = []
        for command in (COMMAND, [LINUX_PROGRAM]):
            with open("/dev/full", "wb") as full:
                status, _, error = run(command, b"ACGT\nACG\n\n", stdout=full, stderr=subprocess.PIPE)
            self.assertEqual(status, 1)
            reports.append(re.sub(rb"in module \S+ at [0-9A-F]{8}\.", b"in module (name) at (location).", error))
        self.assertRegex(reports[0], rb"^Exception EInOutError in module \(name\) at \(location\)\.\r\n")
        self.assertEqual(reports[0], reports[1])


class MisbehavingTransfers(unittest.TestCase):
    """The host's system calls as a real system may make them (node_faults.js plants each fault): a short
    write goes on with the rest, an interrupted call is repeated, and a write that moves nothing is a failed
    write, reported as any other."""

    PAIR = b"ACGT\nACG\n\n"
    OUTPUT = DIALOGUE + report(b"ACGT", b"ACG-", b"ACG-", 1)

    def run_with(self, fault):
        faults = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_faults.js")
        command = EMULATOR + ["--require", faults, PROGRAM]
        completed = subprocess.run(command, input=self.PAIR, capture_output=True, timeout=TIMEOUT,
                                   env={**os.environ, "ALINHAMENTO_NODE_FAULT": fault})
        return completed.returncode, completed.stdout, completed.stderr

    def test_short_and_interrupted_transfers_give_the_whole_output(self):
        for fault in ("short-writes", "interrupted-writes", "interrupted-reads"):
            with self.subTest(fault=fault):
                self.assertEqual(self.run_with(fault), (0, self.OUTPUT, b""))

    def test_a_write_that_moves_nothing_is_a_failed_write(self):
        status, output, error = self.run_with("stalled-writes")
        self.assertEqual((status, output), (1, b""))
        match = error_report_pattern(MODULE).fullmatch(error)
        self.assertIsNotNone(match, error)
        self.assertEqual(match.group(2), b"I/O error 1117.")


if __name__ == "__main__":
    require_program()
    unittest.main(verbosity=2)
