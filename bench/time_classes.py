"""Times whole runs of several builds side by side on the classes of pairs of pair_classes.py, and prints the
figures: the fastest of a few runs of each build on each class, its peak resident memory, and each build's time
against the first's.

Usage: time_classes.py PROGRAM [PROGRAM ...] [--length N] [--runs R] [--class NAME ...]
"""

import argparse
import sys
import tempfile

from pair_classes import CLASSES, make_pair
from time_program import time_stdin_run


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--length", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--class", dest="classes", action="append", choices=sorted(CLASSES))
    args = parser.parse_args()
    print(f"n = {args.length}, fastest of {args.runs} runs, the builds taking turns")
    print(f"{'class':<28}" + "".join(f"{'s':>9}{'MB':>7}{'x':>7}" for _ in args.programs))
    for name in args.classes or CLASSES:
        first, second = make_pair(name, args.length)
        with tempfile.TemporaryFile() as stdin:
            stdin.write(f"{first}\n{second}\n\n".encode())
            best = [(float("inf"), 0)] * len(args.programs)
            outputs = [None] * len(args.programs)
            for _ in range(args.runs):
                for index, program in enumerate(args.programs):
                    stdin.seek(0)
                    seconds, peak_kb, output = time_stdin_run(program, stdin)
                    best[index] = min(best[index], (seconds, peak_kb))
                    outputs[index] = output
        if any(output != outputs[0] for output in outputs):
            sys.exit(f"the builds' reports differ on {name}")
        row = f"{name:<28}"
        for seconds, peak_kb in best:
            row += f"{seconds:>9.3f}{peak_kb / 1024:>7.1f}{best[0][0] / seconds:>7.2f}"
        print(row, flush=True)


if __name__ == "__main__":
    main()
