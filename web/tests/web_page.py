"""The program's web page in headless Chromium, beside the native program on a pseudo-terminal.

WebPage serves the build's page folder on 127.0.0.1 and drives the page through driver.js;
NativeProgram runs the native build on a pseudo-terminal of the page's size, types the bytes
that xterm.js sends for the same keys and rebuilds the screen from what the program wrote
(tests/dialogue/reference_screen.py). Both give their screen as rows, console attributes and
the cursor, so two screens compare cell for cell.
"""

import base64
import functools
import http.server
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "dialogue"))
from reference_screen import ReferenceScreen  # noqa: E402

import fcntl  # noqa: E402
import termios  # noqa: E402

COLUMNS = 80
ROWS = 25
# What xterm.js sends for a key (the program sets the application keypad, not the application
# cursor keys): the native program gets these bytes for the browser's key of the same name.
KEY_BYTES = {"Return": "\r", "BackSpace": "\x7f", "Delete": "\x1b[3~", "Escape": "\x1b",
             "Tab": "\t", "space": " ", "Left": "\x1b[D", "Right": "\x1b[C", "Home": "\x1b[H",
             "End": "\x1b[F", "Insert": "\x1b[2~", "minus": "-", "plus": "+", "period": ".",
             "comma": ",", "Control+c": "\x03"}
# The locale the page's run-time gives a browser whose language is US English.
LOCALE = "en_US.UTF-8"
TIME_LIMIT_SECONDS = 60


def key_bytes(name):
    return KEY_BYTES.get(name, name if len(name) == 1 else None)


class Screen:
    """Rows of characters, one console attribute a cell, the cursor."""

    def __init__(self, rows, attributes, cursor):
        self.rows = rows
        self.attributes = attributes
        self.cursor = tuple(cursor)

    @classmethod
    def of_stream(cls, stream):
        screen = ReferenceScreen(COLUMNS, ROWS)
        screen.feed(stream)
        rows = ["".join(screen.glyphs[y * COLUMNS:(y + 1) * COLUMNS]) for y in range(ROWS)]
        # An erase under colours shows as those colours: the flag is the reference's own.
        attributes = [a & 0xFF for a in screen.attributes]
        return cls(rows, attributes, (screen.x, screen.y))

    def masked(self, pattern):
        """The same screen with the report's addresses replaced by as many characters, also
        where one runs on into the next row."""
        text = pattern.sub(lambda m: "$" + "?" * (len(m.group(0)) - 1), "".join(self.rows))
        rows = [text[y * COLUMNS:(y + 1) * COLUMNS] for y in range(ROWS)]
        return Screen(rows, self.attributes, self.cursor)

    def differences(self, other, limit=5):
        found = []
        for y in range(ROWS):
            for x in range(COLUMNS):
                i = y * COLUMNS + x
                mine = (self.rows[y][x], self.attributes[i])
                theirs = (other.rows[y][x], other.attributes[i])
                if mine != theirs and len(found) < limit:
                    found.append(f"cell {x},{y}: {mine!r} against {theirs!r}")
        if self.cursor != other.cursor:
            found.append(f"cursor {self.cursor} against {other.cursor}")
        return found

    def __str__(self):
        return "\n".join(self.rows)


class Server:
    """The page's folder over HTTP on 127.0.0.1, as any static file server would give it."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/haromszog.html"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class WebPage:
    """The page in a fresh headless Chromium, ready once the first prompt is on its terminal."""

    def __init__(self, folder, log_path, page="haromszog.html"):
        browser = shutil.which("chromium")
        if browser is None:
            raise RuntimeError("no chromium: tools/install-web-deps.sh installs it")
        self.page_dir = folder
        self.server = Server(folder)
        env = dict(os.environ, CHROMIUM=browser,
                   NODE_PATH=os.path.join(HERE, "..", "node_modules"))
        self.log = open(log_path, "wb")
        bare = [] if page == "haromszog.html" else ["--bare"]
        url = self.server.url.rsplit("/", 1)[0] + "/" + page
        self.driver = subprocess.Popen(["node", os.path.join(HERE, "driver.js"), url, *bare],
                                       env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=self.log, start_new_session=True)
        answer = self._answer()
        if "ready" not in answer:
            raise RuntimeError(f"the page did not start: {answer}")
        self.version = answer["ready"]

    def _answer(self):
        line = self.driver.stdout.readline()
        if not line:
            raise RuntimeError("the browser driver ended (see its log)")
        return json.loads(line)

    def command(self, **command):
        self.driver.stdin.write((json.dumps(command) + "\n").encode())
        self.driver.stdin.flush()
        answer = self._answer()
        if "error" in answer:
            raise RuntimeError(f"{command}: {answer['error']}")
        return answer

    def type(self, keys, delay_ms=20):
        self.command(keys=keys, delay_ms=delay_ms)

    def screen(self):
        answer = self.command(screen=True)
        return Screen(answer["rows"], answer["attributes"], answer["cursor"])

    def stream(self):
        return base64.b64decode(self.command(stream=True)["stream"])

    def wait_exit(self, ms=20000):
        return self.command(wait_exit=ms)

    def close(self):
        try:
            self.driver.stdin.close()
            self.driver.wait(timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            self.driver.kill()
        self.server.close()
        self.log.close()


def run_native(program, keys, gap_seconds=0.02):
    """The native program on a terminal of the page's size, the keys typed one by one (a lone
    Esc with time to be taken as one): its screen at the end and its exit status."""
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    env = dict(os.environ, LANG=LOCALE, TERM="xterm-256color")
    env.pop("LC_ALL", None)
    env.pop("LC_CTYPE", None)
    process = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave, env=env,
                               start_new_session=True)
    os.close(slave)
    stream = bytearray()
    # Key names are typed one by one; a text (the keys' bytes) goes in as one piece.
    if isinstance(keys, list):
        pending = [key_bytes(k).encode() for k in keys]
    else:
        pending = [keys.encode("latin-1")] if keys else []
    deadline = time.monotonic() + TIME_LIMIT_SECONDS
    started = False
    next_key_at = 0.0
    try:
        while True:
            if time.monotonic() > deadline:
                process.kill()
                raise RuntimeError(f"no end within {TIME_LIMIT_SECONDS} s: {keys!r}")
            now = time.monotonic()
            wait = max(0.0, next_key_at - now) if started and pending else 0.5
            ready, _, _ = select.select([master], [], [], wait)
            if ready:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    break  # the program and its terminal have gone
                if not chunk:
                    break
                stream += chunk
                # The terminal's answer to the device attributes query ends the start-up's
                # wait for replies, as xterm.js answers it.
                if b"\x1b[c" in chunk:
                    os.write(master, b"\x1b[?1;2c")
                if b"hosszat: " in stream:
                    started = True
            elif started and pending and time.monotonic() >= next_key_at:
                key = pending.pop(0)
                os.write(master, key)
                next_key_at = time.monotonic() + (0.15 if key == b"\x1b" else gap_seconds)
        status = process.wait(timeout=10)
    finally:
        os.close(master)
    # The terminal turns each LF into CR LF (the program writes CR LF: one CR more changes nothing).
    return Screen.of_stream(bytes(stream)), status
