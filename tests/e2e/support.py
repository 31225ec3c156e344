"""What the end-to-end suites share: the program under test and the bytes it must write."""

import math
import os
import random
import re
import resource
import shlex
import subprocess
import sys
import uuid

PROGRAM = os.environ.get("ALINHAMENTO_EXE", "")
# What runs a program built for another system here (Wine for Windows, QEMU for
# another processor), if any: a command line with its arguments.
EMULATOR = shlex.split(os.environ.get("ALINHAMENTO_EMULATOR", ""))
COMMAND = EMULATOR + [PROGRAM]
MODULE = os.path.basename(PROGRAM)
TIMEOUT = 120

FRAME = b"-" * 43 + b"\r\n"
DIALOGUE = b"Digite a 1a. sequencia: \r\nDigite a 2a. sequencia: \r\n"
FIRST_PROMPT = b"Digite a 1a. sequencia: "
SECOND_PROMPT = b"Digite a 2a. sequencia: "


def report(first: bytes, padded_second: bytes, best: bytes, score: int) -> bytes:
    """The thirteen report lines."""
    return (
        FRAME
        + b"!        R  E  S  U  L  T  A  D  O        !\r\n"
        + FRAME
        + b"\r\n"
        + b"1a. sequencia: " + first + b"\r\n"
        + b"2a. sequencia: " + padded_second + b"\r\n"
        + FRAME
        + b"\r\n"
        + b"Alinhamento otimo entre a 1a. e a 2a. sequencia\r\n"
        + b"1a. sequencia: " + first + b"\r\n"
        + b"2a. sequencia: " + best + b"\r\n"
        + b"\r\n"
        + b"Pontuacao obtida com o alinhamento :" + str(score).encode() + b"\r\n"
    )


def error_report_pattern(module: str, class_name: bytes = b"EInOutError") -> "re.Pattern[bytes]":
    """The error report on standard error; group 1 is the location, group 2 the message."""
    return re.compile(
        b"Exception " + class_name + b" in module " + re.escape(module.encode())
        + b" at ([0-9A-F]{8})\\.\r\n(.*)\r\n\r\n",
        re.DOTALL,
    )


# The processor time of the search in the runs that show the progress line:
# well past the second after which it shows, in every build and with every
# search, since the length of the pair is measured to fit.
PROGRESS_SEARCH_SECONDS = 3.0

# The progress line as it is written, after its carriage return and without
# the spaces that cover the rest of a longer earlier one.
PROGRESS_TEXT = re.compile(rb"Calculando o alinhamento otimo: [0-9]{1,2}% \(faltam [1-9][0-9]* s\)")

# The forms of the line, longest first, as a terminal too narrow for the longer ones gets them.
PROGRESS_FORMS = (
    PROGRESS_TEXT,
    re.compile(rb"Calculando o alinhamento otimo: [0-9]{1,2}%"),
    re.compile(rb"Calculando: [0-9]{1,2}%"),
    re.compile(rb"[0-9]{1,2}%"),
)


def progress_form(text: bytes) -> int:
    """The index in PROGRESS_FORMS of the form `text` has; -1 when it is none of them."""
    return next((index for index, form in enumerate(PROGRESS_FORMS) if form.fullmatch(text)), -1)


def widest_form_within(room: int) -> int:
    """The index of the longest form that always fits in `room` columns, whatever the figures."""
    longest = (b"Calculando o alinhamento otimo: 99% (faltam 99 s)", b"Calculando o alinhamento otimo: 99%",
               b"Calculando: 99%", b"99%")
    return next(index for index, text in enumerate(longest) if len(text) <= room)


def identical_pair(length: int) -> "tuple[bytes, bytes]":
    """Two equal random lines of `length` characters, with the closing line, and the output they give.

    The first candidate is the second sequence itself, and nothing scores more than equal sequences, so
    the report is known without a search."""
    sequence = "".join(random.Random(length).choices("ACGT", k=length)).encode()
    return (sequence + b"\n" + sequence + b"\n\n",
            DIALOGUE + report(sequence, sequence, sequence, length))


def unmatched_pair(length: int) -> "tuple[bytes, bytes]":
    """Two lines of `length` characters with none in common, with the closing line, and the output they give.

    Every candidate scores -length, so the search can leave nothing out and sweeps every pass, and the
    result is the first candidate, the second line itself: the report is known without a search."""
    first, second = b"A" * length, b"C" * length
    return (first + b"\n" + second + b"\n\n", DIALOGUE + report(first, second, second, -length))


def random_pair(length: int) -> bytes:
    """Two random DNA lines of `length` characters, drawn apart, with the closing line."""
    generator = random.Random(f"random/{length}")
    return b"\n".join("".join(generator.choices("ACGT", k=length)).encode() for _ in range(2)) + b"\n\n"


def related_pair(length: int) -> bytes:
    """A random DNA line of `length` characters and a copy with a tenth of its characters drawn anew, turned a
    random number of places, with the closing line: most passes score far below the best."""
    generator = random.Random(f"related/{length}")
    first = generator.choices("ACGT", k=length)
    copy = list(first)
    for position in generator.sample(range(length), length // 10):
        copy[position] = generator.choice("ACGT")
    turn = generator.randrange(length)
    return "".join(first).encode() + b"\n" + "".join(copy[turn:] + copy[:turn]).encode() + b"\n\n"


def search_length_for(seconds: float, directory: str) -> int:
    """The length of an unmatched pair whose search takes about `seconds` of processor time in this build.

    The search costs the square of the length; the difference between two runs, one of twice the length
    of the other, leaves out what a run costs besides the search (starting the program, or Wine). A loaded
    machine can make a run take twice its processor time, and never less: each length is timed twice and
    the faster run counts, so that a moment's load while it is timed makes the pair no shorter."""
    def processor_seconds(length: int) -> float:
        path = os.path.join(directory, f"calibration-{length}")
        with open(path, "wb") as pair:
            pair.write(unmatched_pair(length)[0])
        times = []
        for _ in range(2):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            with open(path, "rb") as pair:
                subprocess.run(COMMAND, stdin=pair, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=TIMEOUT, check=True)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            times.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
        os.remove(path)
        return min(times)

    length = 2000
    shorter = processor_seconds(length)
    while True:
        longer = processor_seconds(2 * length)
        search = (longer - shorter) / 3  # the search at `length`: t(2L) - t(L) = 3 t(L)
        if search >= 0.1:
            return int(length * math.sqrt(seconds / search))
        length, shorter = 2 * length, longer


class Tmux:
    """A terminal emulator of its own (a tmux server) that runs one shell command line in a window and
    renders what it writes; read off the screen as a user would see it."""

    # A shell command that sets the window's title to FINISHED_TITLE: tmux takes what a window is sent in
    # order, so once the title has changed, all that came before the command is on the screen.
    FINISHED_TITLE = "finished"
    SET_FINISHED_TITLE = f"printf '\\033]2;{FINISHED_TITLE}\\033\\\\'"

    def __init__(self, command_line: str, columns: int, rows: int = 24, history_rows: int = 2000,
                 environment: "dict[str, str] | None" = None):
        self.tmux = ["tmux", "-L", f"alinhamento-{uuid.uuid4().hex}", "-f", "/dev/null"]
        # The history is set before the window is made: it takes the limit it starts with.
        settings = [arg for name, value in (environment or {}).items()
                    for arg in (";", "set-environment", "-g", name, value)]
        subprocess.run(self.tmux + ["start-server", ";", "set-option", "-g", "history-limit", str(history_rows),
                                    *settings, ";", "new-session", "-d", "-s", "run", "-x", str(columns), "-y",
                                    str(rows), "sh", "-c", command_line], check=True)
        self.columns = columns

    def query(self, format_string: str) -> str:
        """The window's state as tmux formats it (see FORMATS in tmux(1))."""
        return subprocess.run(self.tmux + ["display-message", "-p", "-t", "run", format_string], check=True,
                              capture_output=True, text=True).stdout.rstrip("\n")

    def finished(self) -> bool:
        """Whether the window has been sent SET_FINISHED_TITLE (and everything before it)."""
        return self.query("#{pane_title}") == self.FINISHED_TITLE

    def cursor_row(self) -> int:
        return int(self.query("#{cursor_y}"))

    def send_keys(self, *keys: str) -> None:
        subprocess.run(self.tmux + ["send-keys", "-t", "run", *keys], check=True)

    def record(self, path: str) -> None:
        """From now on, appends all the window is sent to the file at `path`."""
        subprocess.run(self.tmux + ["pipe-pane", "-t", "run", "-o", f"cat >> {shlex.quote(path)}"], check=True)

    def rows(self, with_history: bool = False) -> "list[bytes]":
        """The rows of the screen, without their trailing blanks; with the rows scrolled off its top first."""
        history = ["-S", "-", "-E", "-"] if with_history else []
        screen = subprocess.run(self.tmux + ["capture-pane", "-p", *history, "-t", "run"], check=True,
                                capture_output=True).stdout
        return screen.split(b"\n")[:-1]

    def resize(self, columns: int) -> None:
        subprocess.run(self.tmux + ["resize-window", "-t", "run", "-x", str(columns)], check=True)
        self.columns = columns

    def close(self) -> None:
        subprocess.run(self.tmux + ["kill-server"], capture_output=True)


def require_program() -> None:
    if not PROGRAM:
        sys.exit("ALINHAMENTO_EXE names the program to test")
