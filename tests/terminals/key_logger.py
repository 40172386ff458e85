"""Test-only stand-in for the program: logs what the terminal sends for each key.

Usage: key_logger.py LOGFILE

It takes the terminal as the program does (no canonical input, no echo; signal keys as
plain bytes here), asks for the kitty keyboard protocol and, when answered, pushes the
flags the program uses (27: disambiguate, event types, all keys as escapes, text). It
shows "logger ready (flags)" and writes one line of hex per read to LOGFILE until it reads
q (legacy "q", kitty CSI 113). It pops the flags and restores the terminal on the way out.
"""

import os
import re
import select
import sys
import termios
import time

TTY = 0
PUSHED_FLAGS = 27


def read_replies():
    reply = b""
    deadline = time.monotonic() + 5
    while not re.search(rb"\x1b\[\?[0-9;]*c", reply) and time.monotonic() < deadline:
        ready, _, _ = select.select([TTY], [], [], 0.1)
        if ready:
            reply += os.read(TTY, 256)
    return reply


def main():
    log = open(sys.argv[1], "w", buffering=1)
    saved = termios.tcgetattr(TTY)
    raw = termios.tcgetattr(TTY)
    raw[0] &= ~(termios.ICRNL | termios.IXON)
    raw[3] &= ~(termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN)
    raw[6][termios.VMIN] = 1
    raw[6][termios.VTIME] = 0
    termios.tcsetattr(TTY, termios.TCSANOW, raw)
    pushed = False
    try:
        os.write(1, b"\x1b[?u\x1b[c")
        reply = read_replies()
        log.write("reply " + reply.hex(" ") + "\n")
        if re.search(rb"\x1b\[\?[0-9]*u", reply):
            os.write(1, b"\x1b[>%du" % PUSHED_FLAGS)
            pushed = True
        os.write(1, b"logger ready (%s)\r\n" % (b"kitty" if pushed else b"legacy"))
        while True:
            data = os.read(TTY, 256)
            log.write(data.hex(" ") + "\n")
            if data == b"q" or b"\x1b[113;" in data:
                break
    finally:
        if pushed:
            os.write(1, b"\x1b[<u")
        termios.tcsetattr(TTY, termios.TCSADRAIN, saved)


if __name__ == "__main__":
    main()
