"""A program in a tmux pane of its own tmux server: the Windows .exe under wine, or the Linux build.

    with Pane.windows("dialogue") as pane:
        pane.wait_for_text("Adja meg a haromszog 1.")
        pane.type("3", "Enter")
        status = pane.wait_for_exit()

Each pane has a private tmux server (its own socket), so tests run in parallel and never touch a
tmux of the user. Waits are for what the pane shows or for the program's end, never for a fixed
time, except the pause after Esc: wine's console merges an Esc with a key that follows at once.

The environment names the programs (set by the test's CMake registration):
HAROMSZOG_EXE          the cross-built .exe
HAROMSZOG_WINE_RUN     tools/wine-run.sh
HAROMSZOG_WINEPREFIX   the build's wine prefix
HAROMSZOG_NATIVE       the Linux build of the program (only the differential tests need it)
HAROMSZOG_TEST_WORK    a directory for redirected output
"""

import atexit
import os
import shlex
import shutil
import subprocess
import tempfile
import time

WAIT_SECONDS = float(os.environ.get("HAROMSZOG_WINE_WAIT", "30"))
ESC_PAUSE_SECONDS = 0.3


class PaneFailure(AssertionError):
    pass


# tmux's sockets live in a short directory of the system's: a socket path has a length limit
# that a deep build directory can pass.
_socket_directory = None


def socket_directory():
    global _socket_directory
    if _socket_directory is None:
        _socket_directory = tempfile.mkdtemp(prefix="haromszog-wine-")
        atexit.register(shutil.rmtree, _socket_directory, True)
    return _socket_directory


def work_directory():
    path = os.environ["HAROMSZOG_TEST_WORK"]
    os.makedirs(path, exist_ok=True)
    return path


def native_program():
    """The Linux build of the program, or None where it has not been built."""
    path = os.environ.get("HAROMSZOG_NATIVE", "")
    return path if path and os.access(path, os.X_OK) else None


class Pane:
    def __init__(self, name, command, columns=80, rows=25):
        self.name = name
        self.command = command
        self.columns = columns
        self.rows = rows
        self.socket = os.path.join(socket_directory(), name)
        self.status_file = self.socket + ".status"
        self.last_screen = []

    @classmethod
    def windows(cls, name, redirect_to=None, program=None, arguments=(), before=None,
                piped_from=None, **size):
        """The .exe under wine, or another cross-built `program` with its `arguments`; `before`
        is a shell command that runs in the pane first, `piped_from` one whose output is the
        program's standard input."""
        command = " ".join(
            shlex.quote(part)
            for part in (
                os.environ["HAROMSZOG_WINE_RUN"],
                os.environ["HAROMSZOG_WINEPREFIX"],
                program or os.environ["HAROMSZOG_EXE"],
                *arguments,
            )
        )
        if redirect_to is not None:
            command += " >" + shlex.quote(redirect_to)
        if piped_from is not None:
            command = f"{piped_from} | {command}"
        if before is not None:
            command = f"{before}; {command}"
        return cls("wine-" + name, command, **size)

    @classmethod
    def linux(cls, name, **size):
        return cls("linux-" + name, shlex.quote(native_program()), **size)

    def tmux(self, *arguments):
        result = subprocess.run(
            ["tmux", "-S", self.socket, "-f", "/dev/null", *arguments],
            capture_output=True,
            text=True,
            check=False,
        )
        if result.returncode != 0:
            raise PaneFailure(f"tmux {' '.join(arguments)}: {result.stderr.strip()}")
        return result.stdout

    def __enter__(self):
        # The pane starts with a placeholder, so that it is kept with its last screen after the
        # program ends, however quickly it ends.
        self.tmux("new-session", "-d", "-s", "t", "-x", str(self.columns), "-y", str(self.rows),
                  "sleep 100000")
        self.tmux("set-option", "-g", "remain-on-exit", "on")
        self.tmux("set-option", "-g", "status", "off")
        # The shell around the program records its exit status: tmux 3.3 now and then leaves a
        # program that has ended unreaped, and its pane alive, for many seconds.
        try:
            os.unlink(self.status_file)
        except FileNotFoundError:
            pass
        self.tmux("respawn-pane", "-k", "-t", "t",
                  f"{self.command}; echo $? >{shlex.quote(self.status_file)}.new && "
                  f"mv {shlex.quote(self.status_file)}.new {shlex.quote(self.status_file)}")
        return self

    def __exit__(self, *exc):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True, check=False)
        for path in (self.socket, self.status_file):
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass

    # --- typing ---

    def type(self, *keys):
        """Each key is one of the tmux key names below (Enter, Left, BSpace, C-y, ...) or text,
        typed as it stands. Esc is followed by a pause."""
        for key in keys:
            if key == "Escape":
                self.tmux("send-keys", "-t", "t", "Escape")
                time.sleep(ESC_PAUSE_SECONDS)
            elif key in ("Enter", "Left", "Right", "BSpace", "Tab", "Space") or key.startswith("C-"):
                self.tmux("send-keys", "-t", "t", key)
            else:
                self.tmux("send-keys", "-t", "t", "-l", "--", key)

    def type_bytes(self, data):
        """Raw bytes to the program's terminal, such as ESC [ H for Home, which tmux's own Home
        key does not bring to wine as a key."""
        self.tmux("send-keys", "-t", "t", "-H", *(f"{b:02x}" for b in data))

    # --- reading ---

    def screen(self):
        """The pane's rows, trailing blanks cut, without tmux's note about the program's end."""
        text = self.tmux("capture-pane", "-p", "-t", "t")
        rows = text.split("\n")[: self.rows]
        rows += [""] * (self.rows - len(rows))
        self.last_screen = [row.rstrip() for row in rows]
        return self.last_screen

    def rows_after(self, text):
        """The rows from the first one that begins with `text` on, the pane's history included:
        wine's console scrolls the terminal by a row when the program ends."""
        lines = [row.rstrip() for row in self.tmux("capture-pane", "-p", "-S", "-", "-t", "t")
                 .split("\n")]
        for index, row in enumerate(lines):
            if row.startswith(text):
                return lines[index:]
        raise PaneFailure(f"{self.name}: no row begins with {text!r}:\n" + "\n".join(lines))

    def cursor(self):
        """The terminal's cursor: (column, row), 0-based."""
        x, y = self.tmux("display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def row(self, number):
        """Row `number`, 1-based from the top of the pane."""
        return self.screen()[number - 1]

    def _wait(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                shown = "\n".join(f"{i + 1:2}|{row}" for i, row in enumerate(self.screen()))
                raise PaneFailure(f"{self.name}: gave up waiting for {what}; the pane shows:\n{shown}")
            time.sleep(0.05)

    def wait_for_text(self, text):
        """Waits until some row holds `text`; its trailing blanks do not count, as the rows'
        do not."""
        text = text.rstrip()
        return self._wait(lambda: any(text in row for row in self.screen()), repr(text))

    def wait_for_row(self, number, text):
        return self._wait(lambda: self.row(number) == text, f"row {number} == {text!r}")

    def wait_for_rows(self, predicate, what):
        def holds():
            screen = self.screen()
            return screen if predicate(screen) else None

        return self._wait(holds, what)

    def wait_for_raw_terminal(self):
        """Waits until the program reads keys: wine's console puts the terminal out of line mode
        at the program's first look at its input queue. Keys typed before that would be taken
        by the terminal's line editing. For a program that shows nothing to wait for."""
        tty = self.tmux("display-message", "-p", "-t", "t", "#{pane_tty}").strip()

        def raw():
            settings = subprocess.run(["stty", "-F", tty, "-a"], capture_output=True, text=True)
            return settings.returncode == 0 and "-icanon" in settings.stdout.split()

        return self._wait(raw, "the terminal out of line mode")

    def exit_status(self):
        """None while the program runs, else its exit status."""
        try:
            with open(self.status_file) as status:
                return int(status.read())
        except FileNotFoundError:
            return None

    def wait_for_exit(self):
        self._wait(lambda: self.exit_status() is not None, "the program's end")
        return self.exit_status()
