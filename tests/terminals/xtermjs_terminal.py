"""xterm.js in headless Chromium as a terminal of the suite, with no X display.

A small bridge gives the command a pseudo-terminal of 80x25 and relays it, both ways and
unchanged, to the page over a WebSocket on 127.0.0.1; the page serves from here too. Keys are
typed as real browser key events by the driver (xtermjs/driver.js), and the screen is read
from xterm.js's own buffer.
"""

import base64
import fcntl
import hashlib
import json
import os
import select
import shutil
import socket
import struct
import subprocess
import termios
import threading

import terminals

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_DIR = os.path.join(HERE, "xtermjs")
MODULES = os.path.join(PAGE_DIR, "node_modules")
FILES = {
    "/": (os.path.join(PAGE_DIR, "index.html"), "text/html"),
    "/xterm.js": (os.path.join(MODULES, "@xterm", "xterm", "lib", "xterm.js"),
                  "text/javascript"),
    "/xterm.css": (os.path.join(MODULES, "@xterm", "xterm", "css", "xterm.css"), "text/css"),
}
WEBSOCKET_GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


class XtermJs(terminals.Terminal):
    name = "xtermjs"
    needs_display = False
    programs = ("node", "chromium")

    @classmethod
    def missing(cls):
        absent = super().missing()
        if not os.path.isdir(MODULES):
            absent.append("xterm.js (tests/terminals/xtermjs/node_modules)")
        return absent

    def __init__(self, display, processes, workdir):
        super().__init__(display, processes, workdir)
        self.driver = None
        self.server = None
        self.peer = None  # the page's WebSocket
        self.master = None
        self.connected = threading.Event()
        self.num_lock = False
        self.window = None

    def version(self):
        with open(os.path.join(MODULES, "@xterm", "xterm", "package.json")) as f:
            xterm = json.load(f)["version"]
        return f"@xterm/xterm {xterm}, {self.browser}"

    def start(self, command):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        threading.Thread(target=self._serve, daemon=True).start()
        port = self.server.getsockname()[1]
        log = open(os.path.join(self.workdir, "driver.log"), "wb")
        env = self.env()
        browser = shutil.which("chromium")
        if browser is None:
            raise RuntimeError("no chromium: tools/install-terminal-deps.sh installs it")
        env["CHROMIUM"] = browser
        self.driver = subprocess.Popen(
            ["node", os.path.join(PAGE_DIR, "driver.js"), f"http://127.0.0.1:{port}/"],
            env=env, cwd=self.workdir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=log, start_new_session=True)
        self.processes.started.append(self.driver)
        answer = self._answer()
        if "ready" not in answer:
            raise RuntimeError(f"the xterm.js driver did not start: {answer}")
        self.browser = "Chromium " + answer["ready"].split("/")[-1]
        self._start_program(command, env)
        self.proc = self.program

    def _start_program(self, command, env):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", terminals.ROWS, terminals.COLUMNS, 0, 0))
        env = dict(env, TERM="xterm-256color")
        self.program = subprocess.Popen(
            command, env=env, cwd=self.workdir, stdin=slave, stdout=slave, stderr=slave,
            start_new_session=True, preexec_fn=_take_terminal)
        os.close(slave)
        self.processes.started.append(self.program)
        self.master = master
        threading.Thread(target=self._pty_to_page, daemon=True).start()

    # --- the page's side

    def _serve(self):
        while True:
            try:
                peer, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self._request, args=(peer,), daemon=True).start()

    def _request(self, peer):
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = peer.recv(4096)
            if not chunk:
                peer.close()
                return
            request += chunk
        head = request.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
        path = head[0].split(" ")[1]
        headers = {line.split(":", 1)[0].strip().lower(): line.split(":", 1)[1].strip()
                   for line in head[1:] if ":" in line}
        if path == "/pty" and "sec-websocket-key" in headers:
            accept = base64.b64encode(hashlib.sha1(
                headers["sec-websocket-key"].encode() + WEBSOCKET_GUID).digest()).decode()
            peer.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                          f"Connection: Upgrade\r\nSec-WebSocket-Accept: {accept}\r\n\r\n")
                         .encode())
            self.peer = peer
            self.connected.set()
            self._page_to_pty(peer)
            return
        if path not in FILES:
            peer.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            peer.close()
            return
        filename, kind = FILES[path]
        with open(filename, "rb") as f:
            body = f.read()
        peer.sendall(f"HTTP/1.1 200 OK\r\nContent-Type: {kind}\r\nContent-Length: {len(body)}"
                     "\r\nConnection: close\r\n\r\n".encode() + body)
        peer.close()

    def _page_to_pty(self, peer):
        """Frames from the page (masked, as a client's are) to the program's pty."""
        buffered = b""

        def take(count):
            nonlocal buffered
            while len(buffered) < count:
                chunk = peer.recv(65536)
                if not chunk:
                    raise EOFError
                buffered += chunk
            data, buffered = buffered[:count], buffered[count:]
            return data

        try:
            while True:
                first, second = take(2)
                opcode, length = first & 0x0F, second & 0x7F
                if length == 126:
                    length = struct.unpack(">H", take(2))[0]
                elif length == 127:
                    length = struct.unpack(">Q", take(8))[0]
                mask = take(4) if second & 0x80 else b"\0\0\0\0"
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(take(length)))
                if opcode == 8:
                    return
                if opcode in (0, 1, 2) and self.master is not None:
                    os.write(self.master, payload)
        except (EOFError, OSError):
            return

    def _pty_to_page(self):
        self.connected.wait()
        while True:
            try:
                ready, _, _ = select.select([self.master], [], [], 1)
                if not ready:
                    continue
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            if len(data) < 126:
                header = bytes([0x82, len(data)])
            elif len(data) < 65536:
                header = bytes([0x82, 126]) + struct.pack(">H", len(data))
            else:
                header = bytes([0x82, 127]) + struct.pack(">Q", len(data))
            try:
                self.peer.sendall(header + data)
            except OSError:
                return

    # --- the driver

    def _answer(self):
        line = self.driver.stdout.readline()
        if not line:
            raise RuntimeError("the xterm.js driver ended; see driver.log")
        return json.loads(line)

    def _command(self, command):
        self.driver.stdin.write((json.dumps(command) + "\n").encode())
        self.driver.stdin.flush()
        answer = self._answer()
        if "error" in answer:
            raise RuntimeError(f"the xterm.js driver failed: {answer['error']}")
        return answer

    def type(self, steps, delay_ms=15):
        self.num_lock = self._command({"keys": steps, "delay_ms": delay_ms})["num_lock"]

    def num_lock_on(self):
        return self.num_lock

    def focus(self):
        pass  # the page gave its terminal the focus itself

    def screen(self):
        return [row.rstrip() for row in self._command({"screen": True})["rows"]][:self.rows]

    def screenshot(self, path):
        if self.driver is not None and self.driver.poll() is None:
            self._command({"screenshot": path})

    def stop(self):
        if self.server is not None:
            self.server.close()


def _take_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
