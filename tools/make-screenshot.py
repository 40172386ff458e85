#!/usr/bin/env python3
"""Makes the README's picture: a finished dialogue in a real terminal window.

Usage: tools/make-screenshot.py [PROGRAM [PNG]]
  PROGRAM  the program to show (default build/default/haromszog)
  PNG      where the picture goes (default docs/haromszog-dialogue.png)

The program runs in kitty on a private virtual display, set up as the real-terminal tests do
(tests/terminals), and is typed with real key events: 3, 4, 5 and 4. When the results and the
closing block are shown, the window is taken with xwd and turned into a PNG with netpbm; then
a key ends the program. tools/install-screenshot-deps.sh installs what this needs.
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing of the harness lands in the source tree
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "terminals"))

import terminals  # noqa: E402
from session import Session, check  # noqa: E402

# Room for the whole dialogue (26 rows) without a scroll, and a blank row below it.
terminals.ROWS = 27
LENGTHS = ["3", "4", "5", "4"]


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                              else os.path.join(ROOT, "build", "default", "haromszog"))
    picture = os.path.abspath(sys.argv[2] if len(sys.argv) > 2
                              else os.path.join(ROOT, "docs", "haromszog-dialogue.png"))
    with Session("kitty", [program]) as s:
        s.wait_for_text("oldalanak a hosszat:")
        for length in LENGTHS:
            s.type([length, "Return"])
        s.wait_for_text("A haromszog terulete:       6.00 egyseg")
        s.wait_for_text("Kilepeshez nyomjon meg egy billentyut")
        rows = s.wait_for("the closing rule",
                          lambda rows: len(rows) > 23 and rows[23].startswith("-" * 48))
        # kitty's text is complete now; its window is painted a frame or two later.
        time.sleep(0.5)
        xwd = subprocess.run(["xwd", "-silent", "-id", s.terminal.window],
                             env=s.display.env, check=True, stdout=subprocess.PIPE).stdout
        pnm = subprocess.run(["xwdtopnm"], input=xwd, check=True, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout
        png = subprocess.run(["pnmtopng", "-compression", "9"], input=pnm, check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        os.makedirs(os.path.dirname(picture), exist_ok=True)
        with open(picture, "wb") as f:
            f.write(png)
        s.type(["x"])
        check(s.result()["status"] == 0, "the program did not end normally")
    print(f"{picture}: {len(png)} bytes, the screen of {len(rows)} rows")


if __name__ == "__main__":
    main()
