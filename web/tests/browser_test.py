"""The web page in headless Chromium, typed with real browser key events; each final screen is
compared cell for cell with the native program's for the same keys.

    browser_test.py --page-dir DIR --native PROGRAM --work-dir DIR SCENARIO

Scenarios:
  page      the page itself: the terminal of 80x25 has the focus at load, window.term is there,
            the exit status is undefined while the program runs, nothing is loaded from
            elsewhere and no error is raised; then Ctrl+C ends the program as its signal would,
            and Enter starts it again
  dialogue  the whole dialogue, the exit status 0 in the page, and a second run after restart
  editing   a side typed with the editing keys (cursor keys, Home, End, Backspace, Delete, Esc)
  error106  text that is not a number: the report of error 106, its back-trace rows as many as
            the native program's, each address a line of ours, and the exit status 106
  error205  a side beyond the floating-point range: error 205 in the same way

A missing native program is a failure: the page's build makes it (native_program.cmake).
"""

import sys

sys.dont_write_bytecode = True  # nothing of the harness lands in the source tree

import argparse
import importlib.util
import os
import re
import time
import urllib.parse

from web_page import WebPage, run_native

ADDRESS = re.compile(r"\$[0-9A-F]{8}")
SOURCE_DIR = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
_spec = importlib.util.spec_from_file_location(
    "web_address_line", os.path.join(SOURCE_DIR, "tools", "web-address-line.py"))
web_address_line = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(web_address_line)
DIALOGUE = ["3", "Return", "4", "Return", "5", "Return", "4", "Return", "x"]
SCENARIOS = {
    "dialogue": (DIALOGUE, 0),
    # The first side typed and moved through with the cursor keys, Home and End, with
    # characters put in, deleted and rubbed out; the second cleared with Esc and typed again.
    "editing": (["1", "2", "5", "Left", "period", "Home", "7", "Left", "Delete", "End", "9",
                 "BackSpace", "Return", "8", "8", "Escape", "1", "2", "Return", "1", "3",
                 "Return", "1", "0", "Return", "x"], 0),
    "error106": (["3", "Return", "1", "2", "a", "b", "c", "Return"], 106),
    "error205": (["1", "e", "4", "0", "0", "0", "Return"], 205),
}


def report_rows(screen):
    return [row for row in screen.rows if row.startswith("  $")]


def compare_with_native(page, native, keys, expected_status):
    problems = []
    page.type(keys)
    ended = page.wait_exit()
    web_screen = page.screen()
    native_screen, native_status = run_native(native, keys)
    if native_status != expected_status:
        problems.append(f"the native program ended with {native_status}, not {expected_status}")
    if ended["status"] != native_status or ended["shown"] != str(native_status) \
            or not ended["visible"]:
        problems.append(f"the page shows {ended}, the native program ended with {native_status}")
    # The addresses are the page's own (offsets into the .wasm file); their rows are not.
    if len(report_rows(web_screen)) != len(report_rows(native_screen)):
        problems.append(f"{len(report_rows(web_screen))} report rows against the native "
                        f"{len(report_rows(native_screen))}")
    # Each address is a line of ours in the build's debug information.
    addresses = ADDRESS.findall("".join(web_screen.rows))
    wasm = os.path.join(page.page_dir, "haromszog.wasm")
    for address, line in zip(addresses, web_address_line.source_lines(
            wasm, [int(a[1:], 16) for a in addresses])):
        if line is None or not os.path.isfile(os.path.join(SOURCE_DIR, line.rsplit(":", 1)[0])):
            problems.append(f"report address {address} is {line}, no line of ours")
        else:
            print(f"report address {address}: {line}")
    differences = web_screen.masked(ADDRESS).differences(native_screen.masked(ADDRESS))
    if differences:
        problems.append("the screens differ:\n" + "\n".join(differences) +
                        f"\n--- page:\n{web_screen}\n--- native:\n{native_screen}")
    print(f"{len(keys)} keys, exit status {ended['status']}, "
          f"{len(report_rows(web_screen))} report rows")
    return problems


def check_page(page, page_dir):
    problems = []
    state = page.command(state=True)
    if not state["focused"]:
        problems.append("the terminal has no keyboard focus at load")
    if not state["term"]:
        problems.append("window.term is not the terminal of 80x25")
    if state["status"] != "undefined" or not state["endedHidden"]:
        problems.append(f"while the program runs: exit status {state['status']}, "
                        f"ended row hidden {state['endedHidden']}")
    origin = urllib.parse.urlsplit(page.server.url).netloc
    for url in state["requests"]:
        parts = urllib.parse.urlsplit(url)
        if parts.scheme != "data" and parts.netloc != origin:
            problems.append(f"loaded from elsewhere: {url}")
        elif parts.scheme != "data" and not os.path.isfile(
                os.path.join(page_dir, parts.path.lstrip("/"))):
            problems.append(f"requested a file the page folder lacks: {url}")
    if state["errors"]:
        problems.append(f"errors in the page: {state['errors']}")
    # The interrupt key ends the program as SIGINT ends a process: 128 + 2.
    page.type(["Control+c"])
    ended = page.wait_exit()
    if ended["status"] != 130 or ended["shown"] != "130":
        problems.append(f"Ctrl+C: {ended}")
    # Enter on the ended program's terminal starts it again, once the end has been seen (a
    # key pressed sooner was typed ahead).
    time.sleep(0.5)
    page.type(["Return"])
    page.command(wait_text="hosszat:")
    again = page.command(state=True)
    if again["status"] != "undefined" or not again["endedHidden"]:
        problems.append(f"Enter after the end: exit status {again['status']}, "
                        f"ended row hidden {again['endedHidden']}")
    print(f"{len(state['requests'])} requests, all from the page's folder; {page.version}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page-dir", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("scenario", choices=["page", *SCENARIOS])
    options = parser.parse_args()
    if options.scenario != "page" and not os.access(options.native, os.X_OK):
        print(f"no native program to compare with at {options.native}: the page's build "
              f"makes it (cmake --build --preset web)")
        return 1
    os.makedirs(options.work_dir, exist_ok=True)
    page = WebPage(options.page_dir, os.path.join(options.work_dir, f"{options.scenario}.log"))
    try:
        if options.scenario == "page":
            problems = check_page(page, options.page_dir)
        else:
            keys, status = SCENARIOS[options.scenario]
            problems = compare_with_native(page, options.native, keys, status)
            if options.scenario == "dialogue" and not problems:
                # Started again: the same dialogue once more gives the same screen.
                page.command(restart=True)
                page.command(wait_text="hosszat:")
                problems = compare_with_native(page, options.native, keys, status)
        errors = page.command(state=True)["errors"]
        if errors:
            problems.append(f"errors in the page: {errors}")
    finally:
        page.close()
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
