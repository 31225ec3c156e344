"""What the end-to-end suites share: the program under test and the bytes it must write."""

import os
import re
import shlex
import sys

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


def require_program() -> None:
    if not PROGRAM:
        sys.exit("ALINHAMENTO_EXE names the program to test")
