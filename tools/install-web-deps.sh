#!/usr/bin/env bash
# Installs what the web page's build and its browser tests need: Debian's emscripten (with its
# clang, binaryen and the Node.js modules its optimiser loads), headless Chromium and Node, the
# font the page's terminal draws with, and the page's npm packages (xterm.js, copied into the
# build, and the browser driver) from the committed lock into web/node_modules (git-ignored);
# the npm step does nothing when that lock is installed already. No browser is downloaded.
set -euo pipefail
here="$(dirname "$0")"
bash "$here/install-missing-packages.sh" --no-install-recommends \
    emscripten chromium nodejs fonts-dejavu-core python3 cmake ninja-build
# The nodejs of some machines brings npm itself and conflicts with Debian's npm package.
command -v npm >/dev/null || bash "$here/install-missing-packages.sh" --no-install-recommends npm
cd "$here/../web"
installed=node_modules/.installed-lock
if [ -f "$installed" ] && cmp -s package-lock.json "$installed"; then
    exit 0
fi
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts
cp package-lock.json "$installed"
