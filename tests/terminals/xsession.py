"""A private virtual X display, the processes started on it, and real key events.

Every process that a scenario starts goes through `Processes`, which puts it in a
process group of its own, asks the kernel to end it when the harness dies, and ends
every group on the way out, so that no process and no display outlives a scenario.
"""

import ctypes
import os
import select
import signal
import subprocess
import time

# What a private display takes: the server, its cookie, its settings, its keymap's check and
# the key typist.
X_PROGRAMS = ("Xvfb", "xauth", "xset", "xmodmap", "xdotool")

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36


def _die_with_parent():
    # Runs in the child between fork and exec: a harness killed outright (a CTest
    # time-out) still takes its terminals and its display with it.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Processes:
    """The processes a scenario started, ended in reverse order of starting.

    The harness is the subreaper of everything below it: the shell and the program inside a
    terminal come back to it when the terminal ends, so it can see them gone.
    """

    def __init__(self):
        self.started = []
        self.strays = []  # (pid, marker): processes started by our processes
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1)

    def start(self, args, env, log, cwd=None):
        proc = subprocess.Popen(
            args,
            env=env,
            cwd=cwd,
            stdin=subprocess.DEVNULL,
            stdout=log,
            stderr=subprocess.STDOUT,
            start_new_session=True,
            preexec_fn=_die_with_parent,
        )
        self.started.append(proc)
        return proc

    def adopt(self, pid, marker):
        """Ends `pid` at clean-up as well, if its command line still holds `marker`."""
        self.strays.append((pid, marker))

    def end_all(self):
        for proc in reversed(self.started):
            _end_group(proc)
        for pid, marker in self.strays:
            _end_stray(pid, marker)
        self.started.clear()
        self.strays.clear()
        _reap_descendants()


def _children():
    me = str(os.getpid())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                # pid (comm) state ppid ...: comm may hold blanks, so split after its ")".
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[1] == me:
            found.append(int(entry))
    return found


def _reap_descendants():
    """Waits for every child to be gone, killing those still there after a grace time."""
    for round_ in ("grace", "killed"):
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            try:
                while os.waitpid(-1, os.WNOHANG)[0] != 0:
                    pass
            except ChildProcessError:
                return  # none left
            time.sleep(0.02)
        if round_ == "grace":
            for pid in _children():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
    raise RuntimeError(f"processes outlived the scenario: {_children()}")


def _end_group(proc):
    if proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(timeout=3)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=3)


def _end_stray(pid, marker):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            cmdline = f.read()
    except OSError:
        return
    if marker.encode() not in cmdline:
        return  # the pid went to someone else
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Display:
    """One Xvfb of our own, with a private cookie and key auto-repeat off.

    The display number comes from Xvfb itself (-displayfd), so another display already
    running on the machine is no obstacle. Lock states (Num Lock, Caps Lock) live in the
    server, so each scenario gets a fresh one.
    """

    def __init__(self, processes, workdir):
        self.processes = processes
        self.workdir = workdir
        self.env = None
        self.number = None

    def start(self):
        authfile = os.path.join(self.workdir, "xauthority")
        cookie = os.urandom(16).hex()
        # The server takes every cookie of the file, whatever display it is filed under.
        _run(["xauth", "-q", "-f", authfile, "add", ":0", ".", cookie])
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.workdir, "xvfb.log"), "wb")
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-auth", authfile, "-nolisten", "tcp",
             "-noreset", "-screen", "0", "1280x1024x24"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            pass_fds=[write_end], start_new_session=True, preexec_fn=_die_with_parent,
        )
        self.processes.started.append(proc)
        os.close(write_end)
        self.number = _read_display_number(read_end, proc)
        os.close(read_end)
        _run(["xauth", "-q", "-f", authfile, "add", f":{self.number}", ".", cookie])
        self.env = dict(os.environ)
        self.env.update(DISPLAY=f":{self.number}", XAUTHORITY=authfile)
        _run(["xset", "r", "off"], env=self.env)
        check_keymap(self.env)

    def remove_leftovers(self):
        """REQUIRES: the server has ended. A server that had to be killed leaves its lock
        and socket behind; they are ours to remove."""
        if self.number is None:
            return
        for path in (f"/tmp/.X{self.number}-lock", f"/tmp/.X11-unix/X{self.number}"):
            try:
                os.remove(path)
            except FileNotFoundError:
                pass

    def xdotool(self, *args):
        _run(["xdotool", *args], env=self.env)


def _read_display_number(fd, proc):
    deadline = time.monotonic() + 20
    text = b""
    while not text.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or proc.poll() is not None:
            raise RuntimeError("Xvfb did not report its display number")
        ready, _, _ = select.select([fd], [], [], remaining)
        if ready:
            chunk = os.read(fd, 64)
            if not chunk:
                raise RuntimeError("Xvfb closed -displayfd without a display number")
            text += chunk
    return int(text.strip())


def _run(args, env=None):
    subprocess.run(args, env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)


# Keys are driven by keycode: by name, xdotool picks whatever keycode carries the keysym
# and may press more (Alt_R also pressed Alt_L; KP_6 turned Num Lock on). These are the
# keycodes of the server's default keymap; check_keymap proves it at start.
KEYCODES = {
    "Escape": 9, "1": 10, "2": 11, "3": 12, "4": 13, "5": 14, "6": 15, "7": 16,
    "8": 17, "9": 18, "0": 19, "minus": 20, "BackSpace": 22, "Tab": 23, "q": 24,
    "Return": 36, "Control_L": 37, "a": 38, "b": 56, "c": 54, "x": 53, "Shift_L": 50,
    "period": 60, "Shift_R": 62, "Alt_L": 64, "space": 65, "Caps_Lock": 66, "F1": 67,
    "Num_Lock": 77, "KP_7": 79, "KP_8": 80, "KP_9": 81, "KP_4": 83, "KP_5": 84,
    "KP_6": 85, "KP_1": 87, "KP_2": 88, "KP_3": 89, "KP_0": 90, "KP_Enter": 104,
    "Control_R": 105, "KP_Divide": 106, "Alt_R": 108, "Home": 110, "Up": 111,
    "Left": 113, "Right": 114, "End": 115, "Down": 116,
}

def check_keymap(env):
    table = subprocess.run(["xmodmap", "-pke"], env=env, check=True,
                           stdout=subprocess.PIPE, timeout=30).stdout.decode()
    keysyms = {}
    for line in table.splitlines():
        head, _, syms = line.partition("=")
        keysyms[int(head.split()[1])] = syms.split()
    # A key's name is the keysym of its first column, or of its second for keypad digits.
    for name, code in KEYCODES.items():
        syms = keysyms.get(code, [])
        if name not in syms[:2]:
            raise RuntimeError(f"keycode {code} is {syms}, not {name}: the keymap differs")


def num_lock_on(env):
    state = subprocess.run(["xset", "q"], env=env, check=True, stdout=subprocess.PIPE,
                           timeout=30).stdout.decode()
    return "Num Lock:    on" in state


def key_arg(name):
    """The xdotool argument for a key: a number that is not itself a keysym name."""
    code = KEYCODES[name]
    return f"{code:02d}"  # "09": a plain "9" would be the keysym of the digit nine


def key_command(steps):
    """xdotool's chained command for a list of steps.

    A step is a key name (pressed and released), "+name" (held down) or "-name"
    (released).
    """
    args = []
    for step in steps:
        if step.startswith("+"):
            args += ["keydown", key_arg(step[1:])]
        elif step.startswith("-"):
            args += ["keyup", key_arg(step[1:])]
        else:
            args += ["key", key_arg(step)]
    return args
