"""The shell around the program inside a terminal window, with a transparent pty relay.

Usage: session_wrapper.py RUNDIR PROGRAM [ARGS...]

The program runs on a pseudo-terminal of the wrapper's own, of the window's size; the wrapper
puts the window's terminal in raw mode and copies bytes both ways unchanged, so the program
sees the terminal's keys and replies as they are sent and the terminal draws the program's
output as it is written. The program's signal keys act on its own pty, as they would in the
window. What the program writes is recorded in RUNDIR/output.bin, from which a terminal
that offers no way to read its screen has it rebuilt in a reference terminal, and the time
from its start to its first prompt is taken.

Around the program the wrapper notes the pty's settings (`stty -g`), the terminal's kitty
keyboard mode (the answer to CSI ? u, or none) and what the terminal sends for keypad slash
(which the keypad mode decides), tells the harness it is ready, waits for the harness's go,
runs the program, notes all three again and writes them to RUNDIR/result.json. Then it
stays, drawing nothing, so that the window keeps the program's last screen until the harness
has read it and closes it.

Like an interactive shell, it outlives the program's interrupt and quit keys.
"""

import fcntl
import json
import os
import pty
import re
import select
import signal
import subprocess
import sys
import termios
import threading
import time
import traceback
import tty

TTY = 0
FIRST_PROMPT = b"Adja meg"


class Relay:
    """Copies the window's terminal to the pty and back, recording the program's side."""

    def __init__(self, rundir):
        self.master, self.slave = pty.openpty()
        size = fcntl.ioctl(TTY, termios.TIOCGWINSZ, b"\0" * 8)
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, size)
        self.record = open(os.path.join(rundir, "output.bin"), "wb", buffering=0)
        self.lock = threading.Lock()
        self.seen = b""  # the output since `mark`, kept short
        self.first_prompt_at = None
        self.started_at = None
        self.saved = termios.tcgetattr(TTY)
        tty.setraw(TTY)
        threading.Thread(target=self._run, daemon=True).start()

    def mark(self):
        """From now on, the time until the first prompt appears is taken."""
        with self.lock:
            self.seen = b""
            self.first_prompt_at = None
            self.started_at = time.monotonic()

    def _run(self):
        while True:
            ready, _, _ = select.select([TTY, self.master], [], [])
            if TTY in ready:
                data = os.read(TTY, 4096)
                if not data:
                    return
                os.write(self.master, data)
            if self.master in ready:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    return
                now = time.monotonic()
                self.record.write(data)
                _write_all(1, data)
                with self.lock:
                    if self.started_at is not None and self.first_prompt_at is None:
                        self.seen = (self.seen + data)[-4096:]
                        if FIRST_PROMPT in self.seen:
                            self.first_prompt_at = now

    def first_prompt_ms(self):
        with self.lock:
            if self.first_prompt_at is None:
                return None
            return round((self.first_prompt_at - self.started_at) * 1000, 1)


def _write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def terminal_settings(fd):
    return subprocess.run(["stty", "-g"], stdin=fd, check=True,
                          stdout=subprocess.PIPE).stdout.decode().strip()


def _raw_read(fd, start, done, seconds):
    """Reads fd without canonical mode or echo until done(bytes) or the time is up. start()
    runs once the echo is off, so that no answer it provokes is echoed on the screen."""
    saved = termios.tcgetattr(fd)
    raw = termios.tcgetattr(fd)
    raw[3] &= ~(termios.ICANON | termios.ECHO | termios.ISIG)
    raw[6][termios.VMIN] = 0
    raw[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, raw)
    try:
        termios.tcflush(fd, termios.TCIFLUSH)
        start()
        got = b""
        deadline = time.monotonic() + seconds
        while not done(got) and time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                got += os.read(fd, 256)
        return got
    finally:
        termios.tcsetattr(fd, termios.TCSADRAIN, saved)


def keyboard_mode(fd):
    """The kitty keyboard flags as the terminal reports them, or None without the protocol.

    The device attributes request behind the question marks the end of the replies, so a
    terminal that does not know the question costs no wait.
    """
    reply = _raw_read(fd, lambda: os.write(fd, b"\x1b[?u\x1b[c"),
                      lambda got: re.search(rb"\x1b\[\?[0-9;]*c", got), 5)
    flags = re.search(rb"\x1b\[\?([0-9]*)u", reply)
    return {"flags": int(flags.group(1) or 0) if flags else None, "reply": reply.hex(" "),
            "answered": bool(re.search(rb"\x1b\[\?[0-9;]*c", reply))}


def keypad_probe(fd, rundir, name):
    """What the terminal sends for the key the harness types once it sees RUNDIR/name."""
    def ask():
        with open(os.path.join(rundir, name), "w"):
            pass

    # The whole of the key: a sequence arrives in one write, so a short quiet ends it.
    state = {"last": None}

    def done(got):
        if not got:
            return False
        if state["last"] != len(got):
            state["last"] = len(got)
            state["at"] = time.monotonic()
            return False
        return time.monotonic() - state["at"] > 0.2

    return _raw_read(fd, ask, done, 20).hex(" ")


def wait_for_file(path):
    while not os.path.exists(path):
        time.sleep(0.02)


def main():
    rundir, program = sys.argv[1], sys.argv[2:]
    ignore = lambda signum, frame: None  # noqa: E731 (a handler, unlike SIG_IGN, is not inherited)
    signal.signal(signal.SIGINT, ignore)
    signal.signal(signal.SIGQUIT, ignore)

    relay = Relay(rundir)
    fd = relay.slave
    before = {"stty": terminal_settings(fd), "keyboard": keyboard_mode(fd)}
    size = os.get_terminal_size(TTY)
    with open(os.path.join(rundir, "ready.tmp"), "w") as f:
        json.dump({"pid": os.getpid(), "rows": size.lines, "columns": size.columns}, f)
    os.rename(os.path.join(rundir, "ready.tmp"), os.path.join(rundir, "ready"))
    before["keypad"] = keypad_probe(fd, rundir, "probe-before")
    wait_for_file(os.path.join(rundir, "go"))

    with open(os.path.join(rundir, "stderr"), "wb") as stderr:
        relay.mark()
        child = subprocess.Popen(program, stdin=fd, stdout=fd, stderr=stderr,
                                 start_new_session=True, preexec_fn=_take_terminal)
        # Whole or not at all, as the other files the harness waits for: it reads the file
        # as soon as it exists.
        with open(os.path.join(rundir, "program.pid.tmp"), "w") as f:
            f.write(str(child.pid))
        os.rename(os.path.join(rundir, "program.pid.tmp"), os.path.join(rundir, "program.pid"))
        status = child.wait()
    if status < 0:
        status = 128 - status  # as a shell reports a signal's end

    after = {"stty": terminal_settings(fd), "keyboard": keyboard_mode(fd),
             "keypad": keypad_probe(fd, rundir, "probe-after")}
    with open(os.path.join(rundir, "stderr"), "rb") as f:
        stderr_bytes = f.read()
    result = {"status": status, "before": before, "after": after,
              "first_prompt_ms": relay.first_prompt_ms(),
              "stderr": stderr_bytes.decode("latin-1")}
    with open(os.path.join(rundir, "result.tmp"), "w") as f:
        json.dump(result, f)
    os.rename(os.path.join(rundir, "result.tmp"), os.path.join(rundir, "result.json"))

    signal.signal(signal.SIGHUP, signal.SIG_DFL)
    while True:
        signal.pause()


def _take_terminal():
    # The program's pty is its controlling terminal, so its signal keys reach it.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


if __name__ == "__main__":
    try:
        main()
    except Exception:
        # The window would take the trace with it: the harness reads it from here.
        with open(os.path.join(sys.argv[1], "wrapper-error"), "w") as f:
            traceback.print_exc(file=f)
        raise
