#!/usr/bin/env python3
"""Makes the README's picture of the web page: a finished dialogue in headless Chromium.

Usage: tools/make-web-screenshot.py [PAGE_DIR [PNG]]
  PAGE_DIR  the built page (default build/web, made by `cmake --workflow --preset web`)
  PNG       where the picture goes (default docs/haromszog-web.png)

The page is served on 127.0.0.1 and typed with real browser key events, as the browser tests do
(web/tests): 3, 4, 5 and 4, then a key that ends the program, so that the exit status and the
restart button show below the terminal. tools/install-web-deps.sh installs what this needs.
"""

import os
import sys

sys.dont_write_bytecode = True  # nothing of the harness lands in the source tree
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "web", "tests"))

from web_page import WebPage  # noqa: E402


def main():
    page_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                               else os.path.join(ROOT, "build", "web"))
    picture = os.path.abspath(sys.argv[2] if len(sys.argv) > 2
                              else os.path.join(ROOT, "docs", "haromszog-web.png"))
    page = WebPage(page_dir, os.devnull)
    try:
        page.type(["3", "Return", "4", "Return", "5", "Return", "4", "Return"])
        page.command(wait_text="Kilepeshez nyomjon meg egy billentyut")
        page.type(["x"])
        ended = page.wait_exit()
        if ended["status"] != 0:
            raise RuntimeError(f"the dialogue ended with {ended}")
        page.command(screenshot=picture)
    finally:
        page.close()
    print(picture)
    return 0


if __name__ == "__main__":
    sys.exit(main())
