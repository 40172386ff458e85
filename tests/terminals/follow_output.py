"""Plays a growing recording of terminal output onto its own terminal, as it grows.

Usage: follow_output.py RECORD

Runs in the reference terminal (a private tmux) of a terminal whose screen cannot be read:
the terminal is set raw, so the bytes reach it exactly as the program wrote them. Once all
that was recorded at its start is played, it creates RECORD.caught-up.
"""

import os
import sys
import time
import tty

record = sys.argv[1]
tty.setraw(1)
while not os.path.exists(record):
    time.sleep(0.01)
with open(record, "rb", buffering=0) as f:
    caught_up = False
    while True:
        data = f.read(65536)
        if data:
            while data:
                data = data[os.write(1, data):]
            continue
        if not caught_up:
            open(record + ".caught-up", "w").close()
            caught_up = True
        time.sleep(0.01)
