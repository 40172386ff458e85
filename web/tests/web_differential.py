"""The web page against the x86-64 Linux build: the same seeded dialogues typed into both give
the same final screens, cell for cell, and the same exit statuses. Only the addresses of a
report may differ (the page's are offsets into its .wasm file); the number of its rows may not.

The dialogues are those of the cross-processor differential (tests/dialogue/cross_differential.py:
plain, edited, invalid entries, long tokens, extreme exponents). Each goes to the page as the
text its terminal sends for the keys, and to the native program through a pseudo-terminal of
the page's size; the page's screen is read from xterm.js, the native one rebuilt from what the
program wrote.

    web_differential.py --page-dir DIR --native PROGRAM --work-dir DIR [--dialogues N] [--seed S]
"""

import sys

sys.dont_write_bytecode = True  # nothing of the harness lands in the source tree

import argparse
import concurrent.futures
import os
import re
import time

from web_page import WebPage, run_native

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "dialogue"))
from cross_differential import dialogue, summary  # noqa: E402

ADDRESS = re.compile(r"\$[0-9A-F]{8}")


def run_web(page, keys):
    page.command(restart=True)
    page.command(wait_text="hosszat:")
    page.command(input=keys)
    status = page.wait_exit()["status"]
    return page.screen().masked(ADDRESS), status


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page-dir", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--dialogues", type=int, default=1000)
    parser.add_argument("--seed", default=os.environ.get("HAROMSZOG_DIFFERENTIAL_SEED", "20261222"))
    options = parser.parse_args()
    if not os.access(options.native, os.X_OK):
        print(f"no native program to compare with at {options.native}: the page's build "
              f"makes it (cmake --build --preset web)")
        return 1
    os.makedirs(options.work_dir, exist_ok=True)
    started = time.monotonic()
    page = WebPage(options.page_dir, os.path.join(options.work_dir, "differential.log"))
    problems = []
    mismatches = 0
    statuses = {}
    try:
        # The run the page started at load ends first, so that each dialogue has a fresh one.
        page.type(["Control+c"])
        page.wait_exit()
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            keys_of = [dialogue(options.seed, n) for n in range(options.dialogues)]
            natives = [pool.submit(run_native, options.native, keys, 0) for keys in keys_of]
            for n, keys in enumerate(keys_of):
                web_screen, web_status = run_web(page, keys)
                native_screen, native_status = natives[n].result()
                native_screen = native_screen.masked(ADDRESS)
                statuses[native_status] = statuses.get(native_status, 0) + 1
                differences = web_screen.differences(native_screen, limit=3)
                if web_status != native_status:
                    differences.append(f"exit status {web_status} against {native_status}")
                if differences:
                    mismatches += 1
                    if mismatches <= 5:
                        problems.append(f"dialogue {n} {keys!r}: " + "; ".join(differences))
        errors = page.command(state=True)["errors"]
        if errors:
            problems.append(f"errors in the page: {errors[:5]}")
    finally:
        page.close()
    return summary(options.dialogues, mismatches, started, statuses, problems)


if __name__ == "__main__":
    sys.exit(main())
