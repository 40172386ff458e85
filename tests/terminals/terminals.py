"""The terminals on a private display, each showing one command, and their screens.

The screen is read from the terminal itself where it offers a way: kitty through its remote
control on a private socket (get-text), xterm through its print-immediate action, bound to
the mouse wheel so that reading the screen sends no key and no byte to the program, tmux
and GNU screen (each inside xterm) through capture-pane and hardcopy. The others
(alacritty, urxvt, st, mlterm, xfce4-terminal, Konsole) offer none: their screen is rebuilt
from the program's recorded output (the wrapper's relay) in a reference terminal, a private
tmux of the window's size. Every scenario keeps a screenshot of the real window.
"""

import glob
import json
import os
import shlex
import shutil
import socket
import subprocess
import sys
import time

import xsession

COLUMNS = 80
ROWS = 25


class Terminal:
    name = None
    needs_display = True  # an X terminal; xterm.js runs in a browser of its own
    programs = ()  # what it runs; without one of them its scenarios are skipped

    @classmethod
    def missing(cls):
        """The programs this machine lacks for the terminal, its display's included."""
        needed = [*cls.programs, *(xsession.X_PROGRAMS if cls.needs_display else ())]
        return [program for program in needed if shutil.which(program) is None]

    def __init__(self, display, processes, workdir):
        self.display = display
        self.processes = processes
        self.workdir = workdir
        self.window = None
        self.proc = None
        self.rows = ROWS  # the asked size until the wrapper tells the real one

    def env(self):
        home = os.path.join(self.workdir, "home")
        env = dict(self.display.env if self.display else os.environ)
        if not self.display:
            env.pop("DISPLAY", None)
        env.update(
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_STATE_HOME=os.path.join(home, ".local", "state"),
            XDG_RUNTIME_DIR=os.path.join(self.workdir, "runtime"),
            LANG="C.UTF-8",
            LC_ALL="C.UTF-8",
        )
        env.pop("TERM", None)
        env.pop("KITTY_WINDOW_ID", None)
        env.pop("KITTY_LISTEN_ON", None)
        for path in (env["XDG_CONFIG_HOME"], env["XDG_CACHE_HOME"], env["XDG_DATA_HOME"],
                     env["XDG_STATE_HOME"]):
            os.makedirs(path, exist_ok=True)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        return env

    def start(self, command):
        log = open(os.path.join(self.workdir, f"{self.name}.log"), "wb")
        # Started in the scenario's own folder: whatever the terminal or the program leaves
        # in its working directory goes away with the scenario.
        self.proc = self.processes.start(self.command_line(command), self.env(), log,
                                         cwd=self.workdir)
        self.window = self.find_window()

    def find_window(self):
        # The display is the scenario's own: the one visible window on it is the terminal's
        # (Konsole and xfce4-terminal are started through a D-Bus session, not by us).
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"{self.name} ended at start; see {self.name}.log")
            found = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "."],
                env=self.display.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            ).stdout.split()
            if found:
                return found[0].decode()
            time.sleep(0.1)
        raise RuntimeError(f"no window of {self.name} appeared")

    def focus(self):
        # No window manager runs: the input focus is ours to set.
        self.display.xdotool("windowfocus", "--sync", self.window)

    def screen(self):
        """The rows of the screen, trailing blanks removed."""
        raise NotImplementedError

    def version(self):
        return _package_version(self.package)

    def stop(self):
        """Before the processes end: nothing to do unless the terminal's reader runs apart."""


class Kitty(Terminal):
    name = "kitty"
    package = "kitty"
    programs = ("kitty",)

    def socket_path(self):
        return os.path.join(self.workdir, "kitty.socket")

    def command_line(self, command):
        return ["kitty", "--config", "NONE", "-o", "clear_all_shortcuts=yes",
                "-o", "allow_remote_control=yes", "--listen-on", "unix:" + self.socket_path(),
                "-o", "remember_window_size=no",
                "-o", f"initial_window_width={COLUMNS}c",
                "-o", f"initial_window_height={ROWS}c",
                "-o", "window_padding_width=0", "-o", "placement_strategy=top-left",
                "-o", "enable_audio_bell=no", "-o", "update_check_interval=0",
                "-o", "shell_integration=disabled", "-o", "confirm_os_window_close=0",
                *command]

    def screen(self):
        # The remote control protocol spoken on the socket directly: the kitty client
        # costs half a second a call, this a millisecond.
        request = {"cmd": "get-text", "version": [0, 26, 5], "no_response": False,
                   "payload": {"extent": "screen", "ansi": False}}
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
            peer.settimeout(30)
            peer.connect(self.socket_path())
            peer.sendall(b"\x1bP@kitty-cmd" + json.dumps(request).encode() + b"\x1b\\")
            reply = b""
            while not reply.endswith(b"\x1b\\"):
                chunk = peer.recv(65536)
                if not chunk:
                    break
                reply += chunk
        prefix = b"\x1bP@kitty-cmd"
        if not (reply.startswith(prefix) and reply.endswith(b"\x1b\\")):
            raise RuntimeError(f"kitty's remote control answered {reply[:200]!r}")
        answer = json.loads(reply[len(prefix):-2])
        if not answer.get("ok"):
            raise RuntimeError(f"kitty get-text failed: {answer}")
        return [row.rstrip() for row in answer["data"].split("\n")][:self.rows]


class Xterm(Terminal):
    name = "xterm"
    package = "xterm"
    programs = ("xterm",)

    def dump_prefix(self):
        return os.path.join(self.workdir, "xterm-screen")

    def command_line(self, command):
        resources = [
            f"XTerm*printFileImmediate: {self.dump_prefix()}",
            "XTerm*printOptsImmediate: 1",  # the visible screen only
            "XTerm*printModeImmediate: 0",  # text without attributes
            "XTerm.vt100.translations: #override <Btn4Down>: print-immediate()",
        ]
        args = ["xterm", "-geometry", f"{COLUMNS}x{ROWS}+0+0", "-fa", "DejaVu Sans Mono",
                "-fs", "10"]
        for resource in resources:
            args += ["-xrm", resource]
        return [*args, "-e", *self.inner(command)]

    def inner(self, command):
        return command

    def screen(self):
        for old in glob.glob(self.dump_prefix() + "*"):
            os.remove(old)
        self.display.xdotool("mousemove", "--window", self.window, "20", "20", "click", "4")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            dumps = glob.glob(self.dump_prefix() + "*")
            if dumps:
                with open(dumps[0], "rb") as f:
                    text = f.read().decode("utf-8", errors="replace")
                # xterm writes every row, each ended by a line end: a shorter file is
                # still being written.
                if text.count("\n") >= self.rows:
                    return [row.rstrip() for row in text.split("\n")][:self.rows]
            time.sleep(0.02)
        raise RuntimeError("xterm wrote no screen dump")


class Screen(Xterm):
    """GNU screen in xterm, on a private socket folder; read through its hardcopy."""

    name = "screen"
    package = "screen"
    programs = ("xterm", "screen")
    SESSION = "haromszog"

    def env(self):
        env = super().env()
        env["SCREENDIR"] = os.path.join(self.workdir, "screens")
        os.makedirs(env["SCREENDIR"], mode=0o700, exist_ok=True)
        return env

    def inner(self, command):
        rc = os.path.join(self.workdir, "screenrc")
        with open(rc, "w") as f:
            f.write("startup_message off\nhardstatus off\ndefscrollback 0\nvbell off\n")
        return ["screen", "-S", self.SESSION, "-c", rc, *command]

    def screen(self):
        dump = os.path.join(self.workdir, "hardcopy")
        if os.path.exists(dump):
            os.remove(dump)
        subprocess.run(["screen", "-S", self.SESSION, "-X", "hardcopy", dump], env=self.env(),
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=30)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(dump):
                with open(dump, "rb") as f:
                    text = f.read().decode("utf-8", errors="replace")
                if text.count("\n") >= self.rows:
                    return [row.rstrip() for row in text.split("\n")][:self.rows]
            time.sleep(0.02)
        raise RuntimeError("screen wrote no hardcopy")


class Tmux(Xterm):
    """tmux in xterm, on a private socket, without its status line; read with capture-pane."""

    name = "tmux"
    package = "tmux"
    programs = ("xterm", "tmux")

    def socket_path(self):
        return os.path.join(self.workdir, "tmux.socket")

    def inner(self, command):
        config = os.path.join(self.workdir, "tmux.conf")
        with open(config, "w") as f:
            f.write("set -g status off\n")
        return ["tmux", "-S", self.socket_path(), "-f", config, "new-session", "-s", "h",
                shlex.join(command)]

    def screen(self):
        rows = subprocess.run(["tmux", "-S", self.socket_path(), "capture-pane", "-p", "-t", "h"],
                              check=True, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30, env=_tmux_env()).stdout
        return [row.rstrip() for row in rows.decode().split("\n")][:self.rows]

    def stop(self):
        subprocess.run(["tmux", "-S", self.socket_path(), "kill-server"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30, env=_tmux_env())


class Rebuilt(Terminal):
    """A terminal with no way to read its screen: the program's output, as the wrapper
    recorded it, is played into a private tmux of the window's size as it comes, and the
    screen is read from there."""

    def socket_path(self):
        return os.path.join(self.workdir, "reference.tmux")

    def screen(self):
        if not getattr(self, "reference_started", False):
            self._start_reference()
        return [row.rstrip() for row in self._tmux("capture-pane", "-p", "-t", "ref")
                .split("\n")][:self.rows]

    def _start_reference(self):
        record = os.path.join(self.workdir, "run", "output.bin")
        follower = os.path.join(os.path.dirname(os.path.abspath(__file__)), "follow_output.py")
        self._tmux("-f", "/dev/null", "new-session", "-d", "-s", "ref", "-x", str(COLUMNS),
                   "-y", str(self.rows), shlex.join([sys.executable, follower, record]))
        self._tmux("set", "-g", "status", "off")
        self._tmux("resize-window", "-t", "ref", "-x", str(COLUMNS), "-y", str(self.rows))
        self.reference_started = True
        # The follower has played what was recorded so far once it says so.
        deadline = time.monotonic() + 10
        while not os.path.exists(record + ".caught-up") and time.monotonic() < deadline:
            time.sleep(0.02)

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket_path(), *args], check=True,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30, env=_tmux_env()).stdout.decode()

    def stop(self):
        if getattr(self, "reference_started", False):
            subprocess.run(["tmux", "-S", self.socket_path(), "kill-server"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30, env=_tmux_env())


def _tmux_env():
    env = dict(os.environ)
    env.pop("TMUX", None)
    env["TERM"] = "xterm-256color"
    return env


class Alacritty(Rebuilt):
    name = "alacritty"
    package = "alacritty"
    programs = ("alacritty", "tmux")  # tmux: the reference terminal of every Rebuilt one

    def command_line(self, command):
        config = os.path.join(self.workdir, "alacritty.yml")
        with open(config, "w") as f:
            f.write("")
        return ["alacritty", "--config-file", config,
                "-o", f"window.dimensions.columns={COLUMNS}",
                "-o", f"window.dimensions.lines={ROWS}",
                "-o", "font.size=10", "-o", "font.normal.family=DejaVu Sans Mono",
                "-e", *command]

    def env(self):
        env = super().env()
        env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        return env


class Urxvt(Rebuilt):
    name = "urxvt"
    package = "rxvt-unicode"
    programs = ("urxvt", "tmux")

    def command_line(self, command):
        return ["urxvt", "-geometry", f"{COLUMNS}x{ROWS}+0+0",
                "-fn", "xft:DejaVu Sans Mono:size=10", "-sl", "0", "-e", *command]


class St(Rebuilt):
    name = "st"
    package = "stterm"
    programs = ("stterm", "tmux")

    def command_line(self, command):
        return ["stterm", "-g", f"{COLUMNS}x{ROWS}+0+0", "-f", "DejaVu Sans Mono:size=10",
                "-e", *command]


class Mlterm(Rebuilt):
    name = "mlterm"
    package = "mlterm"
    programs = ("mlterm", "tmux")

    def command_line(self, command):
        return ["mlterm", "-g", f"{COLUMNS}x{ROWS}+0+0", "-e", *command]


class Xfce4Terminal(Rebuilt):
    """xfce4-terminal (VTE), as a process of its own under a private D-Bus session."""

    name = "xfce4-terminal"
    package = "xfce4-terminal"
    programs = ("dbus-run-session", "xfce4-terminal", "tmux")

    def command_line(self, command):
        return ["dbus-run-session", "--", "xfce4-terminal", "--disable-server",
                f"--geometry={COLUMNS}x{ROWS}+0+0", "--hide-menubar", "--hide-toolbar",
                "--hide-scrollbar", "-x", *command]


class Konsole(Rebuilt):
    """Konsole, in a process of its own under a private D-Bus session, with a profile of
    80x25 and no bars."""

    name = "konsole"
    package = "konsole"
    programs = ("dbus-run-session", "konsole", "tmux")

    def command_line(self, command):
        profiles = os.path.join(self.workdir, "home", ".local", "share", "konsole")
        os.makedirs(profiles, exist_ok=True)
        with open(os.path.join(profiles, "haromszog.profile"), "w") as f:
            f.write("[General]\nName=haromszog\nParent=FALLBACK/\n"
                    f"TerminalColumns={COLUMNS}\nTerminalRows={ROWS}\n"
                    "[Appearance]\nFont=DejaVu Sans Mono,10,-1,5,50,0,0,0,0,0\n"
                    "[Scrolling]\nScrollBarPosition=2\n")
        return ["dbus-run-session", "--", "konsole", "--separate", "--nofork",
                "--profile", "haromszog", "--hide-menubar", "--hide-tabbar", "-e", *command]

    def env(self):
        env = super().env()
        env["QT_QPA_PLATFORM"] = "xcb"
        return env


def _package_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()


TERMINALS = {terminal.name: terminal for terminal in
             (Kitty, Xterm, Tmux, Screen, Alacritty, Urxvt, St, Mlterm, Xfce4Terminal, Konsole)}
