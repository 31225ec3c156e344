"""Times the search of one random pair in the Linux build, in the WebAssembly build under Node.js and in
the web page in headless Chromium, on this machine. Each figure is the best of several runs, the one
least slowed by whatever else the machine runs:

    /usr/bin/python3 bench/time_wasm.py LINUX_PROGRAM ALINHAMENTO_JS ALINHAMENTO_HTML [LENGTH ...]
        [--also NAME=PROGRAM ...] [--also-page NAME=PAGE ...]

LENGTH defaults to 30000; --also times another Linux build beside the first, such as one configured with
-DALINHAMENTO_FORCE_KERNEL=AVX2 for the figures of a processor without AVX-512, and --also-page another
page beside the first, such as that of an earlier commit.

The Linux and Node.js figures are whole runs of the program on the pair from a file; the page's is the
time from the paste of the second line to the score on the screen, as the page's clock tells it, the page
being loaded, the first line given and the page's runs on small pairs done beforehand. (Debian's
python3-selenium serves Debian's own Python.)"""

import argparse
import os
import pathlib
import random
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from test_page import FIRST_ROW, PASTE, SCREEN_ROWS, SECOND_ROW, start_browser  # noqa: E402

RUNS = 5


def random_pair(length):
    generator = random.Random(length)
    return ["".join(generator.choices("ACGT", k=length)) for _ in range(2)]


def best_seconds(run):
    return min(run() for _ in range(RUNS))


def program_seconds(command, pair_path):
    def run():
        with open(pair_path, "rb") as pair:
            started = time.monotonic()
            subprocess.run(command, stdin=pair, stdout=subprocess.DEVNULL, check=True)
            return time.monotonic() - started
    return best_seconds(run)


# Pastes the second line and calls back with the seconds until a row of the screen shows the score, as
# the page itself clocks them.
PASTE_AND_TIME = PASTE + """
const done = arguments[arguments.length - 1];
const started = performance.now();
const rows = document.querySelector('.xterm-rows');
const shown = () => Array.from(rows.children).some(row => row.textContent.startsWith('Pontuacao'));
new MutationObserver((changes, observer) => {
  if (!shown()) return;
  observer.disconnect();
  done((performance.now() - started) / 1000);
}).observe(rows, {childList: true, subtree: true, characterData: true});"""


# Whether the page is still running the program on its small pairs, which it does while it waits for
# the lines to be typed.
WARMING_UP = "return document.body.dataset.warmUp === 'running'"


def page_seconds(page, first, second):
    browser, profile = start_browser()
    browser.set_script_timeout(600)

    def rows():
        return [row.rstrip() for row in browser.execute_script(SCREEN_ROWS)]

    def wait_until(condition):
        while not condition(rows()):
            time.sleep(0.005)

    def run():
        browser.get(pathlib.Path(page).resolve().as_uri())
        wait_until(lambda shown: shown and shown[0] == FIRST_ROW)
        browser.execute_script(PASTE, first + "\r")
        wait_until(lambda shown: SECOND_ROW in shown)
        # A person takes longer to type than the page's runs on small pairs, which an earlier page may
        # not make.
        while browser.execute_script(WARMING_UP):
            time.sleep(0.005)
        return browser.execute_async_script(PASTE_AND_TIME, second + "\r")

    try:
        return best_seconds(run)
    finally:
        browser.quit()
        subprocess.run(["rm", "-rf", profile], check=False)


def main():
    parser = argparse.ArgumentParser(description="Times the page beside the Linux build.")
    parser.add_argument("linux")
    parser.add_argument("script")
    parser.add_argument("page")
    parser.add_argument("lengths", nargs="*", type=int, default=[30000])
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PROGRAM")
    parser.add_argument("--also-page", action="append", default=[], metavar="NAME=PAGE")
    arguments = parser.parse_args()
    others = [other.split("=", 1) for other in arguments.also]
    other_pages = [other.split("=", 1) for other in arguments.also_page]
    for length in arguments.lengths:
        first, second = random_pair(length)
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as pair:
            pair.write(f"{first}\n{second}\n\n")
            pair.flush()
            native = program_seconds([arguments.linux], pair.name)
            figures = [("Linux build", native)]
            figures += [(name, program_seconds([program], pair.name)) for name, program in others]
            figures.append(("Node.js", program_seconds(["node", arguments.script], pair.name)))
        figures.append(("Chromium page", page_seconds(arguments.page, first, second)))
        figures += [(name, page_seconds(page, first, second)) for name, page in other_pages]
        print(f"a random pair of {length}: best of {RUNS} runs")
        for name, seconds in figures:
            print(f"  {name:14} {seconds:7.3f} s  {seconds / native:5.1f} x the Linux build")


if __name__ == "__main__":
    main()
