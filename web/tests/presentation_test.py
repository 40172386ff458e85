"""How the page presents its terminal: the checks of page_presentation.js against the build's
page, served on 127.0.0.1.

    presentation_test.py --page-dir DIR CHECK     (CHECK: screen_reader, fit or focus)
"""

import sys

sys.dont_write_bytecode = True  # nothing of the harness lands in the source tree

import argparse
import os
import shutil
import subprocess

from web_page import HERE, Server


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page-dir", required=True)
    parser.add_argument("check", choices=["screen_reader", "fit", "focus"])
    options = parser.parse_args()
    browser = shutil.which("chromium")
    if browser is None:
        print("no chromium: tools/install-web-deps.sh installs it")
        return 1
    server = Server(options.page_dir)
    try:
        env = dict(os.environ, CHROMIUM=browser,
                   NODE_PATH=os.path.join(HERE, "..", "node_modules"))
        return subprocess.run(["node", os.path.join(HERE, "page_presentation.js"), server.url,
                               options.check], env=env, timeout=100).returncode
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
