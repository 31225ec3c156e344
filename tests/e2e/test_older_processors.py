"""The Linux program on emulated older x86-64 processors (QEMU's user mode): each runs the widest search
kernel it has, and every one writes the bytes that this processor's run writes."""

import os
import random
import subprocess
import sys
import unittest

from support import PROGRAM, TIMEOUT, require_program

UNIT_TESTS = os.environ.get("ALINHAMENTO_UNIT_TESTS", "")
# An unoptimised build runs many times slower under the emulator.
UNOPTIMISED = os.environ.get("ALINHAMENTO_UNOPTIMISED", "") == "1"
QEMU = os.environ.get("ALINHAMENTO_QEMU", "")
# A build for tests configured to run one kernel (ALINHAMENTO_FORCE_KERNEL) runs it wherever the processor
# has it, and the search by pass elsewhere.
FORCED_KERNEL = os.environ.get("ALINHAMENTO_FORCED_KERNEL", "")

# Emulated processors, the kernels each of them runs, and the one the program chooses; the plain one-lane
# kernel is there for every processor, and the program uses the search by pass when it is the only one.
PROCESSORS = {
    "Haswell": ({"AVX2", "SSE4", "SSSE3", "SCALAR"}, "AVX2"),  # AVX2, no AVX-512
    "Nehalem": ({"SSE4", "SSSE3", "SCALAR"}, "SSE4"),          # SSE4.2, no AVX
    "Penryn": ({"SSSE3", "SCALAR"}, "SSSE3"),                  # SSE4.1 without SSE4.2
    "Conroe": ({"SSSE3", "SCALAR"}, "SSSE3"),                  # SSSE3, no SSE4.1
    "qemu64": ({"SCALAR"}, "ByPass"),                          # SSE2 and SSE3 only
}


def pairs():
    """Input for the program: short and long pairs, some with gaps and unequal lengths."""
    generator = random.Random(7)

    def letters(alphabet, n):
        return "".join(generator.choice(alphabet) for _ in range(n)).encode()

    short_pairs = [
        b"GATTACA\nTACAGAT\n\n",
        b"ACGT\r\nACG\n\n",
        letters("ACGT-", 37) + b"\n" + letters("ACGT-", 33) + b"\n\n",
        letters("ACGT", 500) + b"\n" + letters("ACGT", 500) + b"\n\n",
        letters("AC-", 2500) + b"\n" + letters("AC-", 2400) + b"\n\n",
    ]
    # A related pair, the copy shorter and holding a rare letter: the bound sums most blocks two positions a
    # lookup, and those that reach the padding or the letter otherwise.
    line = letters("ACGT", 3000)
    copy = line[:1000] + b"N" + line[1000:2980]
    return short_pairs + [line + b"\n" + copy + b"\n\n"]


def run(prefix, stdin):
    return subprocess.run(prefix + [PROGRAM], input=stdin, capture_output=True, timeout=TIMEOUT)


def without_emulator_warnings(stderr):
    """Standard error without the emulator's own warnings about features of the processor model that it
    leaves out (Haswell's PCID, x2APIC and the like, which no program of ours uses)."""
    return b"".join(line for line in stderr.splitlines(keepends=True)
                    if not line.startswith(b"qemu-x86_64: warning:"))


class OlderProcessors(unittest.TestCase):
    def test_every_processor_writes_the_same_bytes_as_this_one(self):
        for stdin in pairs():
            native = run([], stdin)
            self.assertEqual(native.returncode, 0)
            for processor in PROCESSORS:
                with self.subTest(processor=processor, length=len(stdin)):
                    emulated = run([QEMU, "-cpu", processor], stdin)
                    self.assertEqual((emulated.returncode, emulated.stdout, without_emulator_warnings(emulated.stderr)),
                                     (0, native.stdout, b""))

    def kernels_run_on(self, processor):
        """The lane kernels whose tests the unit test program lists on `processor`, and the one it names as
        the program's choice."""
        listing = subprocess.run([QEMU, "-cpu", processor, UNIT_TESTS, "--gtest_list_tests"],
                                 capture_output=True, text=True, check=True, timeout=TIMEOUT).stdout
        names = set()
        chosen = set()
        suite = None
        for line in listing.splitlines():
            if not line.startswith(" "):
                suite = line.strip()
            elif suite == "FastSearches/Agreement." and "RandomPairsOverManyAlphabets/" in line:
                variant = line.split("/")[1].split()[0]
                kernel, _, sweep = variant.partition("_")
                if sweep:
                    names.add(kernel)
            elif suite == "ThisProcessor/ChosenKernel.":
                chosen.add(line.split("/")[1].split()[0])
        return names, chosen

    def test_each_processor_runs_the_kernels_it_has_and_none_wider(self):
        for processor, (kernels, chosen) in PROCESSORS.items():
            if FORCED_KERNEL:
                chosen = FORCED_KERNEL if FORCED_KERNEL in kernels else "ByPass"
            with self.subTest(processor=processor):
                self.assertEqual(self.kernels_run_on(processor), (kernels, {chosen}))

    def test_the_kernels_of_a_processor_without_avx_agree_with_the_literal_search(self):
        # The agreement tests of every fast search (the long pairs, which take minutes emulated, are in other
        # suites). An unoptimised build, whose literal search takes minutes emulated, takes the random pairs
        # alone, on the program's search and on every sweep of the kernel this processor gets: enough to run
        # its unoptimised code without AVX; the other kernels are the same code as on the build machine,
        # where they run in every build, and the whole suite runs emulated in the optimised builds.
        searches = ("FastSearches/Agreement.RandomPairsOverManyAlphabets/Lanes:"
                    "FastSearches/Agreement.RandomPairsOverManyAlphabets/SSE4_*") if UNOPTIMISED \
            else "FastSearches/Agreement.*"
        completed = subprocess.run(
            [QEMU, "-cpu", "Nehalem", UNIT_TESTS, "--gtest_brief=1", f"--gtest_filter={searches}"],
            capture_output=True, text=True, timeout=600)
        self.assertEqual(completed.returncode, 0, completed.stdout[-3000:])
        # A filter that no longer names any test would pass on nothing.
        self.assertRegex(completed.stdout, r"\[  PASSED  \] [1-9][0-9]* tests?\.")


if __name__ == "__main__":
    require_program()
    if not (QEMU and UNIT_TESTS):
        sys.exit("ALINHAMENTO_QEMU names qemu-x86_64 and ALINHAMENTO_UNIT_TESTS the unit test program")
    unittest.main(verbosity=2)
