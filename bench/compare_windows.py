"""Times the Linux program and the Windows one under Wine side by side, on the same random ACGT pairs,
and prints their ratio with Wine's start-up time taken off.

Usage: compare_windows.py LINUX_PROGRAM WINDOWS_PROGRAM [LENGTH]   (the length defaults to 40000)

Each program runs three times on an empty input (its start-up and closing) and three times at LENGTH;
the medians are compared. Wine runs quietly, in a prefix of its own next to the Windows program.
"""

import os
import shutil
import statistics
import sys

from time_program import time_run

RUNS = 3


def median_seconds(program, n, emulator):
    return statistics.median(time_run(program, n, emulator)[0] for _ in range(RUNS))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    linux, windows = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) == 4 else 40000
    wine = shutil.which("wine") or "/usr/lib/wine/wine64"
    os.environ.setdefault("WINEDEBUG", "-all")
    os.environ.setdefault("WINEPREFIX", os.path.join(os.path.dirname(os.path.abspath(windows)), "wine-prefix"))
    print(f"{'program':>22} {'start-up s':>11} {'n = ' + str(n) + ' s':>14} {'search s':>9}")
    searches = {}
    for name, program, emulator in (("Linux", linux, ()), ("Windows under Wine", windows, (wine,))):
        median_seconds(program, 0, emulator)  # the first start of Wine sets its prefix up
        start_up = median_seconds(program, 0, emulator)
        whole = median_seconds(program, n, emulator)
        searches[name] = whole - start_up
        print(f"{name:>22} {start_up:>11.3f} {whole:>14.3f} {searches[name]:>9.3f}")
    print(f"Windows / Linux, start-up taken off: {searches['Windows under Wine'] / searches['Linux']:.2f}")


if __name__ == "__main__":
    main()
