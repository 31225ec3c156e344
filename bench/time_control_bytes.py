"""Times the program reading 50 MB of input made of control bytes against 50 MB of plain characters.

Every input leaves two short sequences, so the search costs nothing and the figures are those of reading.
The runs alternate, so that the machine's load falls on all of them alike; prints the fastest of each.
Usage: time_control_bytes.py PROGRAM [ROUNDS]"""

import os
import subprocess
import sys
import tempfile
import time

SIZE = 50 * 1000 * 1000

INPUTS = {
    # The closing line: read and discarded.
    "plain closing line": b"\n\n" + b"A" * SIZE + b"\n",
    # A first line of lone carriage returns: dropped one by one, the sequence stays empty.
    "carriage returns in a line": b"\r" * SIZE + b"\n\n\n",
    "carriage returns, closing line": b"\n\n" + b"\r" * SIZE + b"\n",
    # Byte 26 ends the line; the rest of it is discarded.
    "byte 26 in a line": b"\x1a" * SIZE + b"\n\n\n",
    "byte 26, closing line": b"\n\n" + b"\x1a" * SIZE + b"\n",
    "CR LF line ends": b"\n\n" + b"\r\n" * (SIZE // 2),
}


def main() -> None:
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as directory:
        paths = {}
        for name, data in INPUTS.items():
            paths[name] = os.path.join(directory, name.replace(" ", "_").replace(",", ""))
            with open(paths[name], "wb") as f:
                f.write(data)
        fastest = {name: float("inf") for name in INPUTS}
        for _ in range(rounds):
            for name, path in paths.items():
                with open(path, "rb") as stdin:
                    start = time.perf_counter()
                    subprocess.run([program], stdin=stdin, stdout=subprocess.DEVNULL, check=True)
                    fastest[name] = min(fastest[name], time.perf_counter() - start)
    plain = fastest["plain closing line"]
    print(f"{'input (50 MB)':34} {'seconds':>8} {'× plain':>8}")
    for name, seconds in fastest.items():
        print(f"{name:34} {seconds:8.3f} {seconds / plain:8.2f}")


if __name__ == "__main__":
    main()
