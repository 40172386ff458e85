"""The shell around the program inside a terminal window.

Usage: session_wrapper.py RUNDIR PROGRAM [ARGS...]

It notes the terminal's size, its settings (`stty -g`) and its kitty keyboard mode (the answer to
CSI ? u, or none), tells the harness it is ready, waits for the harness's go, runs the
program on the terminal with standard error to a file, notes both again and writes them
to RUNDIR/result.json. Then it stays, drawing nothing, so that the window keeps the
program's last screen until the harness has read it and closes it.

Like an interactive shell, it outlives the program's interrupt and quit keys.
"""

import json
import os
import re
import select
import signal
import subprocess
import sys
import termios
import time
import traceback

TTY = 0


def terminal_settings():
    return subprocess.run(["stty", "-g"], stdin=TTY, check=True,
                          stdout=subprocess.PIPE).stdout.decode().strip()


def keyboard_mode():
    """The kitty keyboard flags as the terminal reports them, or None without the protocol.

    The device attributes request behind the question marks the end of the replies, so a
    terminal that does not know the question costs no wait.
    """
    saved = termios.tcgetattr(TTY)
    raw = termios.tcgetattr(TTY)
    raw[3] &= ~(termios.ICANON | termios.ECHO)
    raw[6][termios.VMIN] = 0
    raw[6][termios.VTIME] = 0
    termios.tcsetattr(TTY, termios.TCSANOW, raw)
    try:
        os.write(1, b"\x1b[?u\x1b[c")
        reply = b""
        deadline = time.monotonic() + 5
        while not re.search(rb"\x1b\[\?[0-9;]*c", reply) and time.monotonic() < deadline:
            ready, _, _ = select.select([TTY], [], [], 0.1)
            if ready:
                reply += os.read(TTY, 256)
    finally:
        termios.tcsetattr(TTY, termios.TCSADRAIN, saved)
    flags = re.search(rb"\x1b\[\?([0-9]*)u", reply)
    return {"flags": int(flags.group(1) or 0) if flags else None, "reply": reply.hex(" ")}


def wait_for_file(path):
    while not os.path.exists(path):
        time.sleep(0.02)


def main():
    rundir, program = sys.argv[1], sys.argv[2:]
    ignore = lambda signum, frame: None  # noqa: E731 (a handler, unlike SIG_IGN, is not inherited)
    signal.signal(signal.SIGINT, ignore)
    signal.signal(signal.SIGQUIT, ignore)

    before = {"stty": terminal_settings(), "keyboard": keyboard_mode()}
    size = os.get_terminal_size(TTY)
    with open(os.path.join(rundir, "ready.tmp"), "w") as f:
        json.dump({"pid": os.getpid(), "rows": size.lines, "columns": size.columns}, f)
    os.rename(os.path.join(rundir, "ready.tmp"), os.path.join(rundir, "ready"))
    wait_for_file(os.path.join(rundir, "go"))

    with open(os.path.join(rundir, "stderr"), "wb") as stderr:
        child = subprocess.Popen(program, stdin=TTY, stdout=1, stderr=stderr)
        with open(os.path.join(rundir, "program.pid"), "w") as f:
            f.write(str(child.pid))
        status = child.wait()

    after = {"stty": terminal_settings(), "keyboard": keyboard_mode()}
    with open(os.path.join(rundir, "stderr"), "rb") as f:
        stderr_bytes = f.read()
    result = {"status": status, "before": before, "after": after,
              "stderr": stderr_bytes.decode("latin-1")}
    with open(os.path.join(rundir, "result.tmp"), "w") as f:
        json.dump(result, f)
    os.rename(os.path.join(rundir, "result.tmp"), os.path.join(rundir, "result.json"))

    signal.signal(signal.SIGHUP, signal.SIG_DFL)
    while True:
        signal.pause()


if __name__ == "__main__":
    try:
        main()
    except Exception:
        # The window would take the trace with it: the harness reads it from here.
        with open(os.path.join(sys.argv[1], "wrapper-error"), "w") as f:
            traceback.print_exc(file=f)
        raise
