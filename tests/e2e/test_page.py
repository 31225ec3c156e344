"""The web page in headless Chromium, opened from its file as a user would open it, with no server: typed
at and read off its terminal's screen.

ALINHAMENTO_PAGE names the page, ALINHAMENTO_ARTEFACTS the folder its screenshots are kept in,
ALINHAMENTO_CHROMIUM and ALINHAMENTO_CHROMEDRIVER the browser and its driver where they are not on the
PATH."""

import math
import os
import pathlib
import shutil
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from support import (FIRST_PROMPT, PROGRESS_SEARCH_SECONDS, PROGRESS_TEXT, SECOND_PROMPT, identical_pair, report,
                     unmatched_pair)

PAGE = os.environ.get("ALINHAMENTO_PAGE", "")
ARTEFACTS = os.environ.get("ALINHAMENTO_ARTEFACTS", tempfile.gettempdir())
TIMEOUT = 120

# The rows of the terminal's screen as it shows them.
SCREEN_ROWS = "return Array.from(document.querySelectorAll('.xterm-rows > div'), row => row.textContent)"
# The terminal's size in characters.
SCREEN_SIZE = "return [Number(document.body.dataset.rows), Number(document.body.dataset.columns)]"
# A text pasted into the terminal, as the browser delivers a paste.
PASTE = """const data = new DataTransfer();
data.setData('text/plain', arguments[0]);
document.querySelector('.xterm-helper-textarea').dispatchEvent(
    new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));"""
ENDED = "return document.body.dataset.state === 'ended'"
# The rows of the prompts, as the screen shows them with nothing typed yet.
FIRST_ROW = FIRST_PROMPT.decode().rstrip()
SECOND_ROW = SECOND_PROMPT.decode().rstrip()


def start_browser():
    """Headless Chromium with a profile of its own and none of its calls home; without its sandbox only for
    root, for which it will not start otherwise."""
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("ALINHAMENTO_CHROMIUM") or shutil.which("chromium")
    profile = tempfile.mkdtemp(prefix="alinhamento-chromium-")
    for argument in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                     "--window-size=900,600"):
        options.add_argument(argument)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = os.environ.get("ALINHAMENTO_CHROMEDRIVER") or shutil.which("chromedriver")
    return webdriver.Chrome(service=Service(driver), options=options), profile


def starts_with_first_prompt(rows):
    """Whether the screen's first row is the first prompt; a screen the page has not drawn yet has no
    rows."""
    return bool(rows) and rows[0] == FIRST_ROW


def wrapped_rows(text, columns):
    """The rows that text written to the terminal takes, each line wrapped at `columns`, without their
    trailing blanks."""
    rows = []
    for line in text.split("\r\n"):
        rows += [line[start:start + columns].rstrip() for start in range(0, max(len(line), 1), columns)]
    return rows


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser, cls.profile = start_browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.browser.get(pathlib.Path(PAGE).resolve().as_uri())
        self.wait_for(starts_with_first_prompt, "the first prompt")
        self.rows_shown, self.columns = self.browser.execute_script(SCREEN_SIZE)

    def screen(self):
        return [row.rstrip() for row in self.browser.execute_script(SCREEN_ROWS)]

    def wait_for(self, condition, what, timeout=TIMEOUT):
        """Polls the screen until `condition` holds for its rows; returns them."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.screen()
            if condition(rows):
                return rows
            shown = [row if len(row) < 60 else row[:20] + "..." for row in rows]
            self.assertLess(time.monotonic(), deadline, f"{what} never showed; screen: {shown}")
            time.sleep(0.02)

    def type(self, keys):
        self.browser.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea").send_keys(keys)

    def transcript(self, first, second, result):
        """The screen's rows after the dialogue on `first` and `second` and the report `result`: each line
        echoed as typed, then the line end the program writes after reading it."""
        text = (FIRST_PROMPT.decode() + first + "\r\n\r\n" + SECOND_PROMPT.decode() + second + "\r\n\r\n"
                + result.decode())
        return wrapped_rows(text, self.columns)

    def assert_shows_end_of(self, rows, expected):
        """The screen shows the last of the expected rows, blank rows below them aside."""
        def without_blank_end(rows):
            return rows[:max((index + 1 for index, row in enumerate(rows) if row), default=0)]
        shown, expected = without_blank_end(rows), without_blank_end(expected)
        self.assertEqual(shown, expected[len(expected) - len(shown):])

    def test_a_typed_dialogue_shows_the_report_then_enter_ends_and_starts_again(self):
        self.type("GATTACAX" + Keys.BACKSPACE + Keys.ENTER)
        self.wait_for(lambda rows: SECOND_ROW in rows, "the second prompt")
        self.type("TACAGGT" + Keys.BACKSPACE + Keys.BACKSPACE + "AT" + Keys.ENTER)
        result = report(b"GATTACA", b"TACAGAT", b"GATTACA", 7)
        rows = self.wait_for(lambda rows: rows.count("") < len(rows) and "Pontuacao" in "".join(rows), "the report")
        self.assert_shows_end_of(rows, self.transcript("GATTACA", "TACAGAT", result))
        self.browser.save_screenshot(os.path.join(ARTEFACTS, "page-report.png"))
        time.sleep(0.3)
        self.assertFalse(self.browser.execute_script(ENDED), "the run ended before Enter was pressed")
        self.type(Keys.ENTER)
        self.wait_for(lambda rows: self.browser.execute_script(ENDED), "the end of the run")
        self.type(Keys.ENTER)
        rows = self.wait_for(starts_with_first_prompt, "the first prompt again")
        self.assertEqual([row for row in rows if row], [FIRST_ROW])

    def test_a_pasted_long_pair_shows_its_report(self):
        pair, output = identical_pair(5000)
        first = pair.split(b"\n")[0].decode()
        self.browser.execute_script(PASTE, first + "\r" + first + "\r")
        rows = self.wait_for(lambda rows: any(row.startswith("Pontuacao") for row in rows), "the report")
        self.assert_shows_end_of(rows, self.transcript(first, first, output[len(b"Digite a 1a. sequencia: \r\n"
                                                                             b"Digite a 2a. sequencia: \r\n"):]))

    def search_seconds(self, length):
        """How long the page takes from the second line to the report on a pair whose search sweeps every
        pass."""
        first, second = unmatched_pair(length)[0].decode().split("\n")[:2]
        self.browser.get(pathlib.Path(PAGE).resolve().as_uri())
        self.wait_for(starts_with_first_prompt, "the first prompt")
        self.browser.execute_script(PASTE, first + "\r")
        self.wait_for(lambda rows: SECOND_ROW in rows, "the second prompt")
        started = time.monotonic()
        self.browser.execute_script(PASTE, second + "\r")
        self.wait_for(lambda rows: any(row.startswith("Pontuacao") for row in rows), "the report")
        return time.monotonic() - started

    def test_a_long_search_shows_the_progress_line_and_erases_it(self):
        # The search costs the square of the length: measured on one pair, the faster of two runs (the
        # other suites may keep every core busy for a while), then made long enough that the line shows
        # for certain, and at least as long as one that takes seconds on a fast machine.
        measured = 30000
        seconds = min(self.search_seconds(measured) for _ in range(2))
        length = max(int(measured * math.sqrt(PROGRESS_SEARCH_SECONDS / seconds)), 100000)
        first, second = unmatched_pair(length)[0].decode().split("\n")[:2]
        self.browser.get(pathlib.Path(PAGE).resolve().as_uri())
        self.wait_for(starts_with_first_prompt, "the first prompt")
        self.browser.execute_script(PASTE, first + "\r" + second + "\r")
        rows = self.wait_for(lambda rows: any(PROGRESS_TEXT.fullmatch(row.encode()) for row in rows),
                             "the progress line")
        self.browser.save_screenshot(os.path.join(ARTEFACTS, "page-progress.png"))
        line_row = next(index for index, row in enumerate(rows) if PROGRESS_TEXT.fullmatch(row.encode()))
        # The line has the row below the second prompt to itself.
        self.assertEqual(rows[line_row - 1], SECOND_ROW)
        rows = self.wait_for(lambda rows: any(row.startswith("Pontuacao") for row in rows), "the report")
        self.assertFalse([row for row in rows if "Calculando" in row or "%" in row], rows)
        self.assertIn(f"Pontuacao obtida com o alinhamento :{-length}", rows)


if __name__ == "__main__":
    if not PAGE:
        sys.exit("ALINHAMENTO_PAGE names the page to test")
    unittest.main(verbosity=2)
