"""The web page in headless Chromium, opened from its file as a user would open it, with no server: typed
at, pasted into, given a file and read off its terminal's screen and the output it saves.

ALINHAMENTO_PAGE names the page, ALINHAMENTO_ARTEFACTS the folder its screenshots are kept in,
ALINHAMENTO_CHROMIUM and ALINHAMENTO_CHROMEDRIVER the browser and its driver where they are not on the
PATH; ALINHAMENTO_LINUX_EXE the Linux build whose output on the same bytes the page's must be."""

import math
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from support import (FIRST_PROMPT, PROGRESS_SEARCH_SECONDS, PROGRESS_TEXT, SECOND_PROMPT, identical_pair, report,
                     unmatched_pair)

PAGE = os.environ.get("ALINHAMENTO_PAGE", "")
LINUX_PROGRAM = os.environ.get("ALINHAMENTO_LINUX_EXE", "")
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
# The terminal's element made arguments[1] pixels wide, and the page told as a window's resize tells it.
RESIZE_TERMINAL = """
document.getElementById('terminal').style.width = arguments[1] + 'px';
window.dispatchEvent(new Event('resize'));"""
ENDED = "return document.body.dataset.state === 'ended'"
# Whether the page's runs of the program on small pairs, made while it waits for the lines, are over.
WARMED_UP = "return document.body.dataset.warmUp === 'done'"
# The text of the page's line below its controls.
HINT = "return document.getElementById('hint').textContent"
# The longest echo of a line being typed, and of a line the program writes, that the page shows whole.
LONGEST_ECHO_SHOWN = 1000
LONGEST_LINE_SHOWN = 5000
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
    # The console's messages, the page's and its worker's, for the tests to read.
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = os.environ.get("ALINHAMENTO_CHROMEDRIVER") or shutil.which("chromedriver")
    return webdriver.Chrome(service=Service(driver), options=options), profile


def starts_with_first_prompt(rows):
    """Whether the screen's first row is the first prompt; a screen the page has not drawn yet has no
    rows."""
    return bool(rows) and rows[0] == FIRST_ROW


def cell_width(character):
    """The cells the page's terminal draws a character in: two for a wide East Asian character or an emoji,
    none for a mark that combines with the character before it."""
    if unicodedata.category(character) in ("Mn", "Me", "Cf"):
        return 0
    return 2 if unicodedata.east_asian_width(character) in ("W", "F") else 1


def symbol(character):
    """What the page shows of a character typed or pasted: a control character as its symbol, or as the
    replacement character where it has none."""
    code = ord(character)
    if code < 32:
        return chr(0x2400 + code)
    return "\u2421" if code == 0x7f else "\ufffd" if 0x80 <= code < 0xa0 else character


def echo(line, shown=LONGEST_ECHO_SHOWN):
    """What the page shows of a line typed or pasted: each character as its symbol, a mark with nothing
    before it on a dotted circle; of a longer line its first `shown` characters and how many more it has."""
    text = "".join(symbol(c) for c in line[:shown])
    if text and cell_width(text[0]) == 0:
        text = "\u25cc" + text
    return text + (f" … (+{len(line) - shown})" if len(line) > shown else "")


def shown_output(text):
    """What the page shows of the program's output: of a longer line its first characters and how many more
    it has."""
    def cut(line):
        more = len(line) - LONGEST_LINE_SHOWN
        return line if more <= 0 else line[:LONGEST_LINE_SHOWN] + f" … (+{more} caracteres)"
    return "\r\n".join(cut(line) for line in text.split("\r\n"))


def native_output(input_bytes):
    """What the Linux build writes to its standard output on `input_bytes`."""
    return subprocess.run([LINUX_PROGRAM], input=input_bytes, capture_output=True, check=True,
                          timeout=TIMEOUT).stdout


def wrapped_rows(text, columns):
    """The rows that text written to the terminal takes, each line wrapped at `columns` (a wide character
    that does not fit at a row's end starts the next), without their trailing blanks."""
    rows = []
    for line in text.split("\r\n"):
        row, used = "", 0
        for character in line:
            width = cell_width(character)
            if used + width > columns:
                rows.append(row.rstrip())
                row, used = "", 0
            row, used = row + character, used + width
        rows.append(row.rstrip())
    return rows


def cursor_row(text, columns):
    """The row, from the first, that the terminal's cursor is on after text of single cells is written:
    after a full row it stands at the start of the next."""
    return len(text) // columns


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser, cls.profile = start_browser()
        cls.downloads = tempfile.mkdtemp(prefix="alinhamento-downloads-")
        cls.browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow",
                                                                   "downloadPath": cls.downloads})

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.downloads, ignore_errors=True)

    def setUp(self):
        self.load()

    def load(self):
        self.browser.get(pathlib.Path(PAGE).resolve().as_uri())
        self.wait_for(starts_with_first_prompt, "the first prompt")
        self.rows_shown, self.columns = self.browser.execute_script(SCREEN_SIZE)

    def control(self, action):
        return self.browser.find_element(By.CSS_SELECTOR, f'[data-action="{action}"]')

    def wait_until(self, condition, what):
        """Polls until `condition()` holds."""
        self.wait_for(lambda rows: condition(), what)

    def saved_output(self):
        """What the page saves of the program's output, as the browser downloads it."""
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        self.control("save").click()
        saved = os.path.join(self.downloads, "alinhamento-saida.txt")
        # The browser writes to another name and gives the file its own once it is whole.
        self.wait_until(lambda: os.listdir(self.downloads) == ["alinhamento-saida.txt"], "the saved output")
        with open(saved, "rb") as output:
            return output.read()

    def assert_saves_the_native_output(self, input_bytes):
        self.assertEqual(self.saved_output(), native_output(input_bytes))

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

    def perform(self, actions):
        """Types each string of `actions` and does each of its tuples: ("paste", text); ("resize", width,
        height) of the window; or ("paste, resize", text, width), which pastes and, before the terminal has
        drawn the paste, makes it `width` pixels wide. A resize waits for the terminal to take its new size."""
        for action in actions:
            if isinstance(action, str):
                self.type(action)
            elif action[0] == "paste":
                self.browser.execute_script(PASTE, action[1])
            else:
                size = self.browser.execute_script(SCREEN_SIZE)
                if action[0] == "resize":
                    self.browser.set_window_size(*action[1:])
                else:
                    self.browser.execute_script(PASTE + RESIZE_TERMINAL, action[1], action[2])
                self.wait_until(lambda: self.browser.execute_script(SCREEN_SIZE) != size, "the terminal's new size")
                self.rows_shown, self.columns = self.browser.execute_script(SCREEN_SIZE)

    def assert_edits_reach_the_program(self, actions, line):
        """After `actions` on the first line and Enter, the screen shows the prompt and the echo of `line`, and
        the program's output on `line` and two more is the native program's."""
        self.perform(actions)
        self.type(Keys.ENTER)
        self.wait_for(lambda rows: SECOND_ROW in rows, "the second prompt")
        first_rows = wrapped_rows(FIRST_PROMPT.decode() + echo(line), self.columns)
        self.assertEqual(self.screen()[:len(first_rows)], first_rows)
        self.end_run_and_assert_native_output(line)

    def end_run_and_assert_native_output(self, line):
        self.type("ACG" + Keys.ENTER)
        self.wait_until(lambda: self.browser.execute_script(HINT), "the hint that Enter ends the run")
        self.type(Keys.ENTER)
        self.wait_until(lambda: self.browser.execute_script(ENDED), "the end of the run")
        self.assertEqual(self.browser.execute_script(HINT), "")
        self.assert_saves_the_native_output(line.encode() + b"\nACG\n\n")

    def transcript(self, first, second, result):
        """The screen's rows after the dialogue on `first` and `second` and the report `result`: each line
        echoed as typed, then the line end the program writes after reading it."""
        text = (FIRST_PROMPT.decode() + echo(first) + "\r\n\r\n" + SECOND_PROMPT.decode() + echo(second)
                + "\r\n\r\n" + shown_output(result.decode()))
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

    @unittest.skipUnless(LINUX_PROGRAM, "ALINHAMENTO_LINUX_EXE names no Linux build to compare with")
    def test_keys_edit_the_line_as_in_a_console_and_the_saved_output_is_the_native_programs(self):
        control_z = Keys.CONTROL + "z" + Keys.NULL
        # What is typed for the first line, and the line that reaches the program.
        cases = [
            ("ACGX" + Keys.LEFT + Keys.DELETE + Keys.HOME + "T" + Keys.END + "A", "TACGA"),
            ("GAT" + Keys.HOME + Keys.DELETE + Keys.RIGHT + "X" + Keys.BACKSPACE + Keys.BACKSPACE + "C", "CT"),
            ("AC" + Keys.F1 + Keys.PAGE_UP + Keys.UP + Keys.DOWN + Keys.INSERT + Keys.ESCAPE
             + Keys.CONTROL + Keys.LEFT + Keys.NULL + "GT", "ACGT"),
            ("A" + Keys.TAB + "C", "A\tC"),
            ("AC" + control_z + "GT", "AC\x1aGT"),
            # A line long enough to wrap, edited on its first row from its last.
            ("ACGT" * 40 + Keys.HOME + Keys.RIGHT + Keys.DELETE + "T" + Keys.END + "G", "AT" + "GTAC" * 39 + "GTG"),
        ]
        for typed, line in cases:
            with self.subTest(line=line):
                self.load()
                self.assert_edits_reach_the_program([typed], line)

    @unittest.skipUnless(LINUX_PROGRAM, "ALINHAMENTO_LINUX_EXE names no Linux build to compare with")
    def test_wide_characters_and_marks_are_edited_in_the_cells_the_terminal_draws_them_in(self):
        # What is done on the first line, and the line that reaches the program. A CJK character or an emoji
        # takes two cells, one that does not fit at a row's end starts the next; a mark takes none, and the
        # keys move over and remove it with its character.
        cases = [
            ([("paste", "文字"), Keys.LEFT, "X"], "文X字"),
            ([("paste", "😀😀"), Keys.HOME, Keys.RIGHT, "A", Keys.END, "B"], "😀A😀B"),
            ([("paste", "e\u0301a"), Keys.LEFT, Keys.LEFT, Keys.DELETE, "o", Keys.END, ("paste", "e\u0301"),
              Keys.BACKSPACE, "u"], "oau"),
            ([("paste", "\u0301A"), Keys.HOME, Keys.RIGHT, "C"], "\u0301CA"),
            ([("paste", "\u0301A"), Keys.HOME, "B", "C"], "B\u0301CA"),
            ([("paste", "文" * 40), Keys.HOME, "AB", Keys.BACKSPACE, Keys.END, Keys.LEFT, "C"],
             "A" + "文" * 39 + "C文"),
            ([("paste", "文" * 40), Keys.END, Keys.LEFT * 5, "x"], "文" * 35 + "x" + "文" * 5),
            ([("paste", "😀" * 45), Keys.HOME, Keys.DELETE, Keys.END, "A"], "😀" * 44 + "A"),
            # A control character without a symbol, which the terminal would take as the start of a sequence.
            ([("paste", "A\u009b2JC")], "A\u009b2JC"),
            # Pastes into the middle of a wrapped line, the second making it longer than the echo shows.
            (["ACGT" * 40, Keys.HOME, Keys.RIGHT * 3, ("paste", "TT文"), Keys.END, "A"],
             "ACGTT文T" + "ACGT" * 39 + "A"),
            (["AC", Keys.LEFT, ("paste", "G" * 1500), "T"], "A" + "G" * 1500 + "CT"),
        ]
        for actions, line in cases:
            with self.subTest(line=line[:20]):
                self.load()
                self.assert_edits_reach_the_program(actions, line)

    @unittest.skipUnless(LINUX_PROGRAM, "ALINHAMENTO_LINUX_EXE names no Linux build to compare with")
    def test_after_a_resize_the_line_is_shown_at_the_new_width_and_edited_on(self):
        self.addCleanup(self.browser.set_window_size, 900, 600)
        wide = "文字" * 30
        # The window's size at the start, what is done on the first line, and the line that reaches the program.
        cases = [
            ((900, 600), ["ACGT" * 40, Keys.LEFT * 4, ("resize", 500, 600), "X", Keys.HOME, "G", Keys.END,
                          Keys.BACKSPACE, Keys.LEFT, Keys.DELETE], "G" + "ACGT" * 39 + "XAC"),
            ((500, 600), ["ACGT" * 40, Keys.LEFT * 4, ("resize", 900, 600), "X", Keys.HOME, "G", Keys.END,
                          Keys.BACKSPACE, Keys.LEFT, Keys.DELETE], "G" + "ACGT" * 39 + "XAC"),
            ((900, 600), [("paste", wide), Keys.LEFT * 3, ("resize", 500, 600), "A", Keys.HOME, Keys.RIGHT, "B",
                          Keys.END, Keys.BACKSPACE], wide[0] + "B" + wide[1:57] + "A" + wide[57:-1]),
            # A resize that comes before the terminal has drawn what was pasted.
            ((900, 600), ["ACGT" * 60, Keys.LEFT * 3, Keys.BACKSPACE, "T", ("paste, resize", "GGT" * 30, 450),
                          Keys.END, "A"], "ACGT" * 59 + "T" + "GGT" * 30 + "CGTA"),
            # A screen too short for the prompt's row, on which the line is cut and edited at its end, then one
            # that shows it again.
            ((900, 600), ["ACGT" * 100, Keys.LEFT * 2, ("resize", 900, 270), "Z", Keys.HOME, Keys.BACKSPACE,
                          ("resize", 900, 600), "Q", Keys.LEFT, Keys.BACKSPACE], "ACGT" * 99 + "ACGQ"),
        ]
        for size, actions, line in cases:
            with self.subTest(size=size, line=line[:20]):
                self.browser.set_window_size(*size)
                self.load()
                self.assert_edits_reach_the_program(actions, line)

    @unittest.skipUnless(LINUX_PROGRAM, "ALINHAMENTO_LINUX_EXE names no Linux build to compare with")
    def test_a_line_taller_than_the_screen_shows_cut_and_is_edited_at_its_end(self):
        # The terminal's cursor cannot go back to a row that has scrolled off the screen: such a line's echo
        # shows as many of its first characters as leave the prompt on the screen, then how many more there
        # are, and the keys that move the cursor do nothing.
        self.browser.set_window_size(900, 400)
        self.addCleanup(self.browser.set_window_size, 900, 600)
        self.load()
        line = "".join(random.Random(36).choices("ACGT", k=self.rows_shown * self.columns))
        self.assertLess(len(line) + 2, LONGEST_ECHO_SHOWN)
        self.perform([("paste", line), Keys.HOME, "X", Keys.LEFT + Keys.BACKSPACE, "YZ"])
        line += "YZ"
        prompt = FIRST_PROMPT.decode()
        shown = max(count for count in range(1, len(line) + 1)
                    if cursor_row(prompt + echo(line, count), self.columns) < self.rows_shown)
        expected = wrapped_rows(prompt + echo(line, shown), self.columns)
        self.wait_for(lambda rows: rows[:len(expected)] == expected, "the line's echo, cut")
        self.type(Keys.ENTER)
        self.wait_for(lambda rows: SECOND_ROW in rows, "the second prompt")
        self.end_run_and_assert_native_output(line)

    @unittest.skipUnless(LINUX_PROGRAM, "ALINHAMENTO_LINUX_EXE names no Linux build to compare with")
    def test_pasted_text_reaches_the_program_byte_for_byte(self):
        # What is typed before the paste, the paste, what is typed after it, and the input the program gets:
        # each line end pasted is an Enter.
        cases = [
            ("", "A\tC\x1aGT\r\n\x1b[D\x00G\x7f\u00e9 -\n", Keys.ENTER,
             "A\tC\x1aGT\n\x1b[D\x00G\x7f\u00e9 -\n\n"),
            ("AT" + Keys.LEFT, "CG", Keys.ENTER + "CA" + Keys.ENTER, "ACGT\nCA\n"),
            ("", "GATTACA\rTACA\r\n\n", "", "GATTACA\nTACA\n\n"),
        ]
        for before, pasted, after, input_text in cases:
            with self.subTest(pasted=pasted):
                self.load()
                if before:
                    self.type(before)
                self.browser.execute_script(PASTE, pasted)
                if after:
                    self.type(after)
                if not input_text.endswith("\n\n"):
                    self.wait_until(lambda: self.browser.execute_script(HINT), "the hint that Enter ends the run")
                    self.type(Keys.ENTER)
                    input_text += "\n"
                self.wait_until(lambda: self.browser.execute_script(ENDED), "the end of the run")
                self.assert_saves_the_native_output(input_text.encode())

    @unittest.skipUnless(LINUX_PROGRAM, "ALINHAMENTO_LINUX_EXE names no Linux build to compare with")
    def test_an_opened_file_is_the_standard_input_and_long_lines_show_cut(self):
        generator = random.Random(36)
        # Lines longer than the page shows whole, counted in characters, not bytes: the first file's in
        # ASCII with CR LF, the second's of characters of two bytes each.
        files = [
            "".join(generator.choices("ACGT", k=4 * LONGEST_LINE_SHOWN)) + "\r\n"
            + "".join(generator.choices("ACGT", k=300)) + "\n",
            "\u00e9" * (LONGEST_LINE_SHOWN + 1000) + "\n" + "\u00e9" * 10 + "\n",
        ]
        for text in files:
            with self.subTest(length=len(text)):
                self.load()
                input_bytes = text.encode()
                path = os.path.join(self.downloads, "pair.txt")
                with open(path, "wb") as pair:
                    pair.write(input_bytes)
                self.type("TYPED")
                self.browser.find_element(By.CSS_SELECTOR, "input[type=file]").send_keys(path)
                os.remove(path)
                # The run ends by itself: at the end of the file the closing line is read at once.
                self.wait_until(lambda: self.browser.execute_script(ENDED), "the end of the run")
                expected = native_output(input_bytes)
                rows = self.screen()
                self.assertNotIn("TYPED", "".join(rows))
                end = rows.index(next(row for row in rows if row.startswith("[Fim.")))
                self.assert_shows_end_of(rows[:end], wrapped_rows(shown_output(expected.decode()), self.columns))
                self.assertEqual(self.saved_output(), expected)

    def test_the_report_is_whole_at_a_phones_width(self):
        self.browser.set_window_size(400, 800)
        self.addCleanup(self.browser.set_window_size, 900, 600)
        self.load()
        self.assertGreaterEqual(self.columns, 48)
        self.type("GATTACA" + Keys.ENTER)
        self.wait_for(lambda rows: SECOND_ROW in rows, "the second prompt")
        self.type("TACAGAT" + Keys.ENTER)
        rows = self.wait_for(lambda rows: any(row.startswith("Pontuacao") for row in rows), "the report")
        self.assert_shows_end_of(rows, self.transcript("GATTACA", "TACAGAT", report(b"GATTACA", b"TACAGAT",
                                                                                   b"GATTACA", 7)))
        self.assertIn("Alinhamento otimo entre a 1a. e a 2a. sequencia", rows)
        self.assertLessEqual(self.browser.execute_script("return document.documentElement.scrollWidth"),
                             self.browser.execute_script("return window.innerWidth"))
        self.browser.save_screenshot(os.path.join(ARTEFACTS, "page-phone.png"))

    def test_shift_tab_leaves_the_terminal_for_the_controls_which_the_keyboard_works(self):
        self.type("AC" + Keys.SHIFT + Keys.TAB + Keys.NULL)
        focused = self.browser.switch_to.active_element
        self.assertEqual(focused.get_attribute("data-action"), "restart")
        self.wait_for(lambda rows: rows[0] == FIRST_ROW + " AC", "the typed line")
        focused.send_keys(Keys.ENTER)
        self.wait_for(lambda rows: rows[0] == FIRST_ROW, "the first prompt on a new run")

    def test_the_screen_has_an_accessibility_tree_and_the_controls_names(self):
        tree = "return document.querySelector('.xterm-accessibility-tree').textContent"
        self.wait_until(lambda: FIRST_ROW in self.browser.execute_script(tree), "the prompt in the tree")
        for action in ("open", "save", "restart"):
            self.assertTrue(self.control(action).accessible_name.strip(), action)

    def test_a_run_leaves_no_error_in_the_console_and_asks_for_no_icon(self):
        self.browser.get_log("browser")
        self.type("A" + Keys.ENTER + "C" + Keys.ENTER + Keys.ENTER)
        self.wait_until(lambda: self.browser.execute_script(ENDED), "the end of the run")
        self.type(Keys.ENTER)
        self.wait_for(lambda rows: rows[0] == FIRST_ROW and not self.browser.execute_script(ENDED), "a new run")
        self.assertEqual([entry for entry in self.browser.get_log("browser")], [])
        icon = self.browser.find_element(By.CSS_SELECTOR, "link[rel=icon]").get_attribute("href")
        self.assertTrue(icon.startswith("data:"), icon)

    @unittest.skipUnless(LINUX_PROGRAM, "ALINHAMENTO_LINUX_EXE names no Linux build to compare with")
    def test_the_runs_on_small_pairs_show_nothing_and_each_run_after_them_writes_the_native_output(self):
        # Each start, the page's first and one after a restart, makes its runs on small pairs anew.
        input_bytes = b"GATTACA\nTACAGAT\n\n"
        for start in ("on loading", "on restarting"):
            with self.subTest(start=start):
                self.wait_until(lambda: self.browser.execute_script(WARMED_UP), "the end of the runs on small pairs")
                self.assertEqual([row for row in self.screen() if row], [FIRST_ROW])
                self.assertEqual(self.browser.execute_script(HINT), "")
                self.assertEqual(self.saved_output(), FIRST_PROMPT)
                self.browser.execute_script(PASTE, input_bytes.decode().replace("\n", "\r"))
                self.wait_until(lambda: self.browser.execute_script(ENDED), "the end of the run")
                self.assert_saves_the_native_output(input_bytes)
                self.control("restart").click()
                self.wait_for(lambda rows: rows[0] == FIRST_ROW and not self.browser.execute_script(ENDED),
                              "a new run")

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
