"""kitty and xterm on a private display, each showing one command, and their screens.

The screen is read from the terminal itself: kitty through its remote control on a
private socket (get-text), xterm through its print-immediate action, bound to the
mouse wheel so that reading the screen sends no key and no byte to the program.
"""

import glob
import json
import os
import socket
import subprocess
import time

COLUMNS = 80
ROWS = 25


class Terminal:
    name = None

    def __init__(self, display, processes, workdir):
        self.display = display
        self.processes = processes
        self.workdir = workdir
        self.window = None
        self.proc = None
        self.rows = ROWS  # the asked size until the wrapper tells the real one

    def env(self):
        home = os.path.join(self.workdir, "home")
        env = dict(self.display.env)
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
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"{self.name} ended at start; see {self.name}.log")
            found = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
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


class Kitty(Terminal):
    name = "kitty"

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
        return [*args, "-e", *command]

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


TERMINALS = {"kitty": Kitty, "xterm": Xterm}
