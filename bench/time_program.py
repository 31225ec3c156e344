"""Times whole runs of the program on two random ACGT lines and prints the figures.

Usage: time_program.py PROGRAM [PROGRAM ...] [LENGTH ...]   (lengths default to 10000 and 100000)

With several programs (two builds, say), each length runs on each of them in turn, on the same lines.
"""

import os
import random
import select
import subprocess
import sys
import tempfile
import time


def peak_resident_kb(pid: int) -> int:
    """The process's peak resident size so far (VmHWM), or 0 once it has gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def time_stdin_run(program: str, stdin, emulator: tuple[str, ...] = ()) -> tuple[float, int, bytes]:
    """Seconds, peak resident kilobytes and output of one run on the open file `stdin` (of the emulator too,
    when there is one)."""
    with tempfile.TemporaryFile() as stdout:
        start = time.perf_counter()
        process = subprocess.Popen([*emulator, program], stdin=stdin, stdout=stdout)
        # The child's own rusage would count the memory of this interpreter,
        # which it shares until it starts the program; its status file counts
        # the program alone.
        # Sampled every 5 ms, but the end is seen as it comes: waited for
        # by sleeping, a run would be timed in steps of 5 ms.
        peak_kb = 0
        exited = os.pidfd_open(process.pid)
        try:
            while process.poll() is None:
                peak_kb = max(peak_kb, peak_resident_kb(process.pid))
                select.select([exited], [], [], 0.005)
        finally:
            os.close(exited)
        elapsed = time.perf_counter() - start
        if process.returncode != 0:
            sys.exit(f"{program} failed")
        stdout.seek(0)
        return elapsed, peak_kb, stdout.read()


def time_run(program: str, n: int, emulator: tuple[str, ...] = ()) -> tuple[float, int]:
    """Seconds and peak resident kilobytes of one run at length n on random ACGT lines."""
    generator = random.Random(n)
    lines = ["".join(generator.choice("ACGT") for _ in range(n)) for _ in range(2)]
    with tempfile.TemporaryFile() as stdin:
        stdin.write(("\n".join(lines) + "\n\n").encode())
        stdin.seek(0)
        seconds, peak_kb, _ = time_stdin_run(program, stdin, emulator)
    return seconds, peak_kb


def main() -> None:
    programs = [arg for arg in sys.argv[1:] if not arg.isdigit()]
    lengths = [int(arg) for arg in sys.argv[1:] if arg.isdigit()] or [10000, 100000]
    if not programs:
        sys.exit(__doc__)
    print(f"{'n':>8} {'seconds':>9} {'peak MB':>8}  program")
    for n in lengths:
        for program in programs:
            seconds, peak_kb = time_run(program, n)
            print(f"{n:>8} {seconds:>9.3f} {peak_kb / 1024:>8.1f}  {program}")


if __name__ == "__main__":
    main()
