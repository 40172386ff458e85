#!/usr/bin/env python3
"""The web page against the native program, in one run: the time from start to the first
prompt, key to echo, the CPU taken and the timer callbacks run while the program waits for a
key, and the size of what the page loads. Each figure is printed beside its peer, with the ratio.

    bench/web_page_bench.py [--page-dir build/web] [--native build/default/haromszog]
                            [--seconds 5] [--runs 5]

Peers: the first prompt and key to echo of the native program on a pseudo-terminal (from its
start, and from the key's byte written to the terminal); for the page, from the navigation's
start and from the key's keydown event in the page to the terminal's having drawn the echo.
The CPU while waiting is that of the whole browser (every Chromium process) over the same
seconds, against the same browser showing the page's terminal widget alone with a prompt on it
and no timer, the least a page with that widget costs; the timer and animation frame callbacks
a second are counted in both pages over those seconds. The native program's CPU, over as many
seconds, is shown too. Needs what the browser tests need (tools/install-web-deps.sh) and both
builds.
"""

import argparse
import gzip
import os
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of the harness lands in the source tree
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "web", "tests"))

import fcntl  # noqa: E402
import termios  # noqa: E402

from web_page import COLUMNS, LOCALE, ROWS, WebPage  # noqa: E402

# The page's terminal widget alone with the first prompt on it, and no timer: the peer of the
# page waiting for a key.
WIDGET_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><link rel="icon" href="data:,">
<link rel="stylesheet" href="xterm.css"><script src="xterm.js"></script></head>
<body><div id="terminal"></div><script>
const term = new Terminal({cols: 80, rows: 25, scrollback: 0});
term.open(document.getElementById("terminal"));
term.focus();
term.write("Adja meg a haromszog 1. oldalanak a hosszat: ");
</script></body></html>
"""
TICKS = os.sysconf("SC_CLK_TCK")


def descendants(pid):
    found = [pid]
    for child_dir in os.listdir("/proc"):
        if not child_dir.isdigit():
            continue
        try:
            with open(f"/proc/{child_dir}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found += descendants(int(child_dir))
    return found


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / TICKS


def browser_waiting(page, seconds):
    """CPU seconds of every process of the page's browser, and the page's timer callbacks a
    second, over `seconds` of waiting."""
    pids = descendants(page.driver.pid)
    before = cpu_seconds(pids)
    timers_before = page.command(timers=True)["timers"]
    time.sleep(seconds)
    timers = page.command(timers=True)["timers"] - timers_before
    return cpu_seconds(pids) - before, timers / seconds


class NativeTerminal:
    """The native program on a pseudo-terminal of the page's size, at its first prompt."""

    def __init__(self, program):
        self.master, slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        env = dict(os.environ, LANG=LOCALE, TERM="xterm-256color")
        started = time.monotonic()
        self.process = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave,
                                        env=env, start_new_session=True)
        os.close(slave)
        self.read_until(b"hosszat: ")
        self.first_prompt_ms = (time.monotonic() - started) * 1000

    def read_until(self, text):
        seen = b""
        while text not in seen:
            ready, _, _ = select.select([self.master], [], [], 10)
            if not ready:
                raise RuntimeError(f"no {text!r} from the native program")
            chunk = os.read(self.master, 65536)
            if b"\x1b[c" in chunk:
                os.write(self.master, b"\x1b[?1;2c")
            seen += chunk

    def echo_ms(self, key):
        sent = time.monotonic()
        os.write(self.master, key.encode())
        self.read_until(key.encode())
        return (time.monotonic() - sent) * 1000

    def cpu(self, seconds):
        pids = [self.process.pid]
        before = cpu_seconds(pids)
        time.sleep(seconds)
        return cpu_seconds(pids) - before

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.master)


def ratio(ours, peer):
    return f"{ours / peer:.2f}x" if peer > 0 else "n/a"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page-dir", default=os.path.join(ROOT, "build", "web"))
    parser.add_argument("--native", default=os.path.join(ROOT, "build", "default", "haromszog"))
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    log = os.devnull

    web_prompt, native_prompt, web_echo, native_echo = [], [], [], []
    for _ in range(options.runs):
        page = WebPage(options.page_dir, log)
        native = NativeTerminal(options.native)
        try:
            web_prompt.append(page.command(timing=True)["first_prompt_ms"])
            native_prompt.append(native.first_prompt_ms)
            for digit in "1234567890":
                web_echo.append(page.command(echo=digit)["echo_ms"])
                native_echo.append(native.echo_ms(digit))
                time.sleep(0.05)
        finally:
            page.close()
            native.close()

    page = WebPage(options.page_dir, log)
    try:
        time.sleep(1)
        page_cpu, page_timers = browser_waiting(page, options.seconds)
        loaded = [url.split("/")[-1] for url in page.command(state=True)["requests"]
                  if url.startswith("http")]
    finally:
        page.close()
    with tempfile.TemporaryDirectory() as folder:
        for name in ("xterm.js", "xterm.css"):
            shutil.copy(os.path.join(options.page_dir, name), folder)
        with open(os.path.join(folder, "widget.html"), "w") as f:
            f.write(WIDGET_PAGE)
        peer = WebPage(folder, log, page="widget.html")
        try:
            time.sleep(1)
            widget_cpu, widget_timers = browser_waiting(peer, options.seconds)
        finally:
            peer.close()
    native = NativeTerminal(options.native)
    try:
        native_cpu = native.cpu(options.seconds)
    finally:
        native.close()

    median = statistics.median
    print(f"first prompt (median of {options.runs}): page {median(web_prompt):.1f} ms from "
          f"navigation start, native {median(native_prompt):.1f} ms from its start: "
          f"{ratio(median(web_prompt), median(native_prompt))}")
    print(f"key to echo (median of {len(web_echo)}): page {median(web_echo):.2f} ms, native "
          f"{median(native_echo):.2f} ms: {ratio(median(web_echo), median(native_echo))}")
    print(f"CPU while waiting for a key, {options.seconds:g} s: page {page_cpu:.2f} s, the "
          f"terminal widget alone with no timer {widget_cpu:.2f} s: "
          f"{ratio(page_cpu, widget_cpu)} (native program {native_cpu:.3f} s)")
    print(f"timer callbacks a second while waiting: page {page_timers:.1f}, the terminal widget "
          f"alone {widget_timers:.1f}")
    total = 0
    packed = 0
    for name in loaded:
        with open(os.path.join(options.page_dir, name), "rb") as f:
            data = f.read()
        total += len(data)
        packed += len(gzip.compress(data))
        print(f"  {name}: {len(data)} bytes, {len(gzip.compress(data))} gzipped")
    native_size = os.path.getsize(options.native)
    print(f"what the page loads: {total} bytes in {len(loaded)} files, {packed} gzipped; the "
          f"native program {native_size} bytes: {ratio(total, native_size)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
