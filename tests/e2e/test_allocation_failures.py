"""The program with the heap failing it, one allocation at a time: each shortage ends the run with the
EOutOfMemory report, located at the phase that was under way.

A library put ahead of the C library's allocator (failing_allocator.cpp) numbers the allocations and
fails the one it is told to. A first run traces them all with the stack of each; which phase each
belongs to is read off the program's own machine code, from the call in RunProgram that it was made
beneath, and every allocation is then failed in a run of its own."""

import os
import re
import subprocess
import sys
import unittest

from support import DIALOGUE, PROGRAM, TIMEOUT, error_report_pattern, report, require_program

ALLOCATOR = os.environ.get("ALINHAMENTO_FAILING_ALLOCATOR", "")

RUN_PROGRAM = "console::RunProgram("
# The phases RunProgram calls, by the start of their names as the symbol table spells them.
PHASES = ("console::ReadSequences(", "alignment::EqualizeLengths(", "alignment::SearchArrangements(",
          "console::PrintResult(")
START_UP = "start-up"


def tool_output(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True, timeout=TIMEOUT).stdout


def functions():
    """The program's functions: name -> (address, size), without the cold parts split off them."""
    found = {}
    for line in tool_output("nm", "-C", "-S", "--defined-only", PROGRAM).splitlines():
        match = re.fullmatch(r"([0-9a-f]+) ([0-9a-f]+) [Tt] (.*)", line)
        if match and not match.group(3).endswith("[clone .cold]"):
            found[match.group(3)] = (int(match.group(1), 16), int(match.group(2), 16))
    return found


def load_offset():
    """The address of the program's first loaded segment: locations are given from it."""
    for line in tool_output("readelf", "-lW", PROGRAM).splitlines():
        fields = line.split()
        if fields and fields[0] == "LOAD":
            return int(fields[2], 16)
    raise AssertionError("the program has no loaded segment")


def calls_in(start, size):
    """The calls in the code at [start, start + size): return address -> the name of what is called."""
    disassembly = tool_output("objdump", "-d", "-C", "--no-show-raw-insn", f"--start-address={start:#x}",
                              f"--stop-address={start + size:#x}", PROGRAM)
    instructions = [(int(match.group(1), 16), match.group(2))
                    for match in re.finditer(r"^\s*([0-9a-f]+):\s+(.*)$", disassembly, re.MULTILINE)]
    calls = {}
    for index, (_, text) in enumerate(instructions):
        callee = re.search(r"\bcall\S*\s+[0-9a-f]+ <([^>]*)>", text)
        if callee:
            following = instructions[index + 1][0] if index + 1 < len(instructions) else start + size
            calls[following] = callee.group(1)
    return calls


def preloading(library):
    """The environment that puts the library ahead of the C library. LD_PRELOAD splits its list at spaces
    and colons, so it names the library alone and LD_LIBRARY_PATH, split at colons only, its folder."""
    folder, name = os.path.split(os.path.abspath(library))
    if ":" in folder:
        raise AssertionError(f"the dynamic loader cannot be given a folder whose path has a colon: {folder}")
    search_path = ":".join(filter(None, (folder, os.environ.get("LD_LIBRARY_PATH"))))
    return {"LD_PRELOAD": name, "LD_LIBRARY_PATH": search_path}


def run(stdin_bytes, pass_fds=(), **environment):
    """Runs the program under the failing allocator; returns the completed process."""
    return subprocess.run([PROGRAM], input=stdin_bytes, capture_output=True, timeout=TIMEOUT, pass_fds=pass_fds,
                          env=dict(os.environ, **preloading(ALLOCATOR), **environment))


class AllocationFailures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.functions = functions()
        run_program = [name for name in cls.functions if name.startswith(RUN_PROGRAM)]
        if not run_program:
            raise unittest.SkipTest("the program has no symbol table to find its phases by")
        start, size = cls.functions[run_program[0]]
        cls.run_program = range(start, start + size)
        cls.calls = calls_in(start, size)
        cls.load_offset = load_offset()

    def traced(self, stdin_bytes):
        """The allocations of a run that none fails: (number, the phase it belongs to), in order."""
        reader, writer = os.pipe()
        with os.fdopen(reader, "rb") as trace:
            try:
                completed = run(stdin_bytes, pass_fds=[writer], ALINHAMENTO_ALLOCATION_TRACE_FD=str(writer))
            finally:
                os.close(writer)
            lines = trace.read().decode().splitlines()
        self.assertEqual(completed.returncode, 0, completed.stderr)
        allocations = []
        for line in lines:
            number, _, *frames = (int(field, 16) for field in line.split())
            # The innermost frame in RunProgram is the call that the allocation was made beneath.
            in_run = [frame for frame in frames if frame in self.run_program]
            if not in_run:
                continue  # made before the run or after it
            callee = self.calls.get(in_run[0] + 1, "")
            phase = next((prefix for prefix in PHASES if callee.startswith(prefix)), None)
            allocations.append((number, callee if phase else START_UP))
        return allocations

    def location_of(self, phase):
        return f"{self.functions[phase][0] - self.load_offset:08X}".encode()

    def assert_every_allocation_fails_cleanly(self, first, second, expected_phases):
        stdin_bytes = first + b"\n" + second + b"\n\n"
        allocations = self.traced(stdin_bytes)
        phases = [phase for _, phase in allocations]
        # The run's own allocations, the memory reserve and the input block, are made before any phase.
        start_up = phases.count(START_UP)
        self.assertGreaterEqual(start_up, 2, phases)
        self.assertEqual(phases[:start_up], [START_UP] * start_up, "an allocation of the run's own after a phase")
        self.assertEqual([prefix for prefix in PHASES if any(phase.startswith(prefix) for phase in phases)],
                         list(expected_phases))
        read_sequences = next(phase for phase in phases if phase.startswith(PHASES[0]))
        for number, phase in allocations:
            with self.subTest(allocation=number, phase=phase):
                completed = run(stdin_bytes, ALINHAMENTO_FAILING_ALLOCATION=str(number))
                self.assertEqual(completed.returncode, 1, completed.stderr)
                match = error_report_pattern(os.path.basename(PROGRAM), b"EOutOfMemory").fullmatch(completed.stderr)
                self.assertIsNotNone(match, completed.stderr)
                self.assertEqual(match.group(2), b"Out of memory.")
                # A shortage at the start is reported before the dialogue, as one in its first phase.
                self.assertEqual(match.group(1), self.location_of(read_sequences if phase == START_UP else phase))
                if phase == START_UP:
                    self.assertEqual(completed.stdout, b"")
                elif phase.startswith(PHASES[0]):
                    self.assertTrue(DIALOGUE.startswith(completed.stdout), completed.stdout)
                else:
                    self.assertEqual(completed.stdout, DIALOGUE)

    def test_a_shortage_in_each_allocation_is_reported_at_its_phase_when_the_second_is_padded(self):
        self.assert_every_allocation_fails_cleanly(b"ACGT" * 40, b"ACG" * 7, PHASES[:3])

    def test_a_shortage_in_each_allocation_is_reported_at_its_phase_when_the_first_is_padded(self):
        self.assert_every_allocation_fails_cleanly(b"GATTACA" * 3, b"TACAGAT" * 30, PHASES[:3])

    def test_the_allocator_leaves_a_run_it_fails_nothing_of_unchanged(self):
        completed = run(b"ACGT\nACG\n\n")
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr),
                         (0, DIALOGUE + report(b"ACGT", b"ACG-", b"ACG-", 1), b""))


if __name__ == "__main__":
    require_program()
    if not ALLOCATOR:
        sys.exit("ALINHAMENTO_FAILING_ALLOCATOR names the library that fails allocations")
    unittest.main(verbosity=2)
