"""One scenario's world: a fresh display, one terminal, the wrapper and the program.

    with Session("kitty", [program]) as s:
        s.wait_for_text("Adja meg")
        s.type(["3", "Return"])
        s.wait_for_row(7, "... 3")

Waits are for what the terminal shows or for the wrapper's files, never for a fixed time,
except where a test must show that something does not happen.
"""

import json
import os
import re
import shutil
import signal
import sys
import tempfile
import time

import screenshot
import terminals
import xsession
import xtermjs_terminal

ALL_TERMINALS = dict(terminals.TERMINALS, xtermjs=xtermjs_terminal.XtermJs)

HERE = os.path.dirname(os.path.abspath(__file__))
WAIT_SECONDS = float(os.environ.get("TERMINAL_TEST_WAIT", "20"))


class ScenarioFailure(Exception):
    pass


def _leave_on_signal(signum, frame):
    raise SystemExit(128 + signum)


class Session:
    def __init__(self, terminal_name, command, screenshot_name=None):
        self.terminal_name = terminal_name
        self.screenshot_name = screenshot_name
        self.command = command
        self.workdir = None
        self.processes = xsession.Processes()
        self.display = None
        self.terminal = None
        self.rundir = None
        self.last_screen = None
        self.rows = self.columns = None

    def __enter__(self):
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, _leave_on_signal)
        self.workdir = tempfile.mkdtemp(prefix=f"haromszog-{self.terminal_name}-")
        try:
            self._start()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _start(self):
        self.rundir = os.path.join(self.workdir, "run")
        os.makedirs(self.rundir)
        kind = ALL_TERMINALS[self.terminal_name]
        if kind.needs_display:
            self.display = xsession.Display(self.processes, self.workdir)
            self.display.start()
        self.terminal = kind(self.display, self.processes, self.workdir)
        wrapper = os.path.join(HERE, "session_wrapper.py")
        self.command = [arg.replace("{rundir}", self.rundir) for arg in self.command]
        self.terminal.start([sys.executable, wrapper, self.rundir, *self.command])
        ready = self._wait_for_file("ready")
        with open(ready) as f:
            facts = json.load(f)
        self.processes.adopt(facts["pid"], "session_wrapper.py")
        self.rows, self.columns = facts["rows"], facts["columns"]
        self.terminal.rows = self.rows
        check((self.rows, self.columns) == (terminals.ROWS, terminals.COLUMNS),
              f"{self.terminal_name}: the window is {self.columns}x{self.rows}, not "
              f"{terminals.COLUMNS}x{terminals.ROWS}")
        self.terminal.focus()
        # kitty's first modifier press after start carries its own modifier bit; a tap
        # of Shift now, while the terminal is still in its legacy mode, sends nothing.
        self.type(["Shift_L"])
        self._probe_keypad("probe-before")
        with open(os.path.join(self.rundir, "go"), "w"):
            pass
        print(f"{self.terminal_name} {self.terminal.version()}")
        program_pid = self._wait_for_file("program.pid")
        with open(program_pid) as f:
            self.processes.adopt(int(f.read()), self.command[0])

    def __exit__(self, kind, value, trace):
        if kind is not None and kind is not SystemExit and self.last_screen is not None:
            print(f"--- last screen of {self.terminal_name}:", file=sys.stderr)
            for number, row in enumerate(self.last_screen, 1):
                print(f"{number:2d}|{row}", file=sys.stderr)
        if self.terminal and self.screenshot_name:
            try:
                path = self._screenshot()
                if path:
                    print(f"screenshot: {path}")
            except Exception as error:  # a missing picture must not hide the verdict
                print(f"no screenshot: {error}", file=sys.stderr)
        if self.terminal:
            self.terminal.stop()
        self.processes.end_all()
        if self.display:
            self.display.remove_leftovers()
        if os.environ.get("TERMINAL_TEST_KEEP"):
            print(f"kept {self.workdir}", file=sys.stderr)
        elif self.workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)
        return False

    def _screenshot(self):
        if self.terminal.needs_display:
            if not self.terminal.window:
                return None
            return screenshot.save(self.display.env, self.terminal.window, self.screenshot_name)
        folder = os.environ.get("TERMINAL_TEST_ARTEFACTS")
        if not folder:
            return None
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, self.screenshot_name + ".png")
        self.terminal.screenshot(path)
        return path

    def _wait_for_file(self, name):
        path = os.path.join(self.rundir, name)
        deadline = time.monotonic() + WAIT_SECONDS
        error = os.path.join(self.rundir, "wrapper-error")
        while not os.path.exists(path):
            if os.path.exists(error):
                with open(error) as f:
                    raise ScenarioFailure(f"the wrapper failed:\n{f.read()}")
            if time.monotonic() > deadline:
                raise ScenarioFailure(f"the wrapper wrote no {name}")
            if self.terminal.proc.poll() is not None:
                raise ScenarioFailure(f"{self.terminal_name} ended before the wrapper wrote {name}")
            time.sleep(0.02)
        return path

    # --- keys

    def type(self, steps, delay_ms=15):
        """Types the steps (see xsession.key_command) as real key events, in order."""
        if not self.terminal.needs_display:
            self.terminal.type(steps, delay_ms)
            return
        self.display.xdotool(*_with_delay(xsession.key_command(steps), delay_ms))

    def set_num_lock(self, on):
        if self.terminal.needs_display:
            current = xsession.num_lock_on(self.display.env)
        else:
            current = self.terminal.num_lock_on()
        if current != on:
            self.type(["Num_Lock"])

    def _probe_keypad(self, name):
        """Types keypad slash, with Num Lock off, once the wrapper listens for it: what the
        terminal sends for it tells its keypad mode."""
        path = os.path.join(self.rundir, name)
        deadline = time.monotonic() + WAIT_SECONDS
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise ScenarioFailure(f"{self.terminal_name}: the wrapper did not ask for {name}")
            time.sleep(0.02)
        self.set_num_lock(False)
        self.type(["KP_Divide"])

    # --- screen

    def screen(self):
        self.last_screen = self.terminal.screen()
        return self.last_screen

    def wait_for(self, what, test, seconds=None):
        """Waits until test(screen rows) holds; returns the rows."""
        deadline = time.monotonic() + (seconds or WAIT_SECONDS)
        while True:
            rows = self.screen()
            if test(rows):
                return rows
            if time.monotonic() > deadline:
                raise ScenarioFailure(f"{self.terminal_name}: timed out waiting for {what}")
            time.sleep(0.05)

    def wait_for_screen(self, name, expected, seconds=None):
        """Waits until the screen is `expected` (see screen_differences); else fails with the
        differences of the last screen."""
        try:
            return self.wait_for(name, lambda rows: not screen_differences(rows, expected),
                                 seconds)
        except ScenarioFailure:
            compare_screen(name, self.last_screen, expected)
            raise

    def wait_for_text(self, text, seconds=None):
        return self.wait_for(repr(text), lambda rows: any(text in row for row in rows), seconds)

    def wait_for_row(self, number, text, seconds=None):
        """Waits until row `number` (1-based) reads `text` exactly (trailing blanks aside)."""
        return self.wait_for(f"row {number} = {text!r}",
                             lambda rows: len(rows) >= number and rows[number - 1] == text.rstrip(),
                             seconds)

    # --- the end of the program

    def result(self, seconds=None):
        """Waits for the program's end; the wrapper's record of it."""
        deadline = time.monotonic() + (seconds or WAIT_SECONDS)
        probe = os.path.join(self.rundir, "probe-after")
        while not os.path.exists(probe):
            if time.monotonic() > deadline:
                raise ScenarioFailure(f"{self.terminal_name}: the program did not end")
            time.sleep(0.02)
        if not getattr(self, "probed_after", False):
            self.probed_after = True
            self._probe_keypad("probe-after")
        path = os.path.join(self.rundir, "result.json")
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise ScenarioFailure(f"{self.terminal_name}: the program did not end")
            time.sleep(0.02)
        with open(path) as f:
            return json.load(f)

    def program_running(self):
        return not os.path.exists(os.path.join(self.rundir, "result.json"))


def _with_delay(args, delay_ms):
    out = []
    for arg in args:
        out.append(arg)
        if arg == "key":
            out += ["--delay", str(delay_ms)]
    return out


def check(condition, message):
    if not condition:
        raise ScenarioFailure(message)


def check_restored(result, name):
    """The terminal is as the program found it: settings, keypad mode and kitty keyboard
    mode."""
    check(result["after"]["keypad"] == result["before"]["keypad"],
          f"{name}: keypad slash sent {result['after']['keypad']!r} after the program, "
          f"{result['before']['keypad']!r} before it: the keypad mode changed")
    check(result["after"]["stty"] == result["before"]["stty"],
          f"{name}: terminal settings changed: before {result['before']['stty']}, "
          f"after {result['after']['stty']}")
    check(result["after"]["keyboard"]["flags"] == result["before"]["keyboard"]["flags"],
          f"{name}: keyboard mode changed: before {result['before']['keyboard']}, "
          f"after {result['after']['keyboard']}")
    check(result["stderr"] == "", f"{name}: standard error got {result['stderr']!r}")


def screen_differences(rows, expected):
    """expected: one entry per row, a str (exact) or a compiled pattern (fullmatch)."""
    wrong = []
    for number, want in enumerate(expected, 1):
        got = rows[number - 1] if number <= len(rows) else ""
        ok = want.fullmatch(got) if isinstance(want, re.Pattern) else got == want.rstrip()
        if not ok:
            shown = want.pattern if isinstance(want, re.Pattern) else want
            wrong.append(f"  row {number}: got  {got!r}\n          want {shown!r}")
    return wrong


def compare_screen(name, rows, expected):
    wrong = screen_differences(rows, expected)
    check(not wrong, f"{name}: screen differs:\n" + "\n".join(wrong))
