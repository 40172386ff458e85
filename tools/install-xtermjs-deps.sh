#!/usr/bin/env bash
# Installs the xterm.js page's npm packages (xterm.js and the browser driver) from the
# committed lock into tests/terminals/xtermjs/node_modules (git-ignored); does nothing when
# that lock is installed already. The browser is Debian's chromium: no browser is downloaded.
set -euo pipefail
cd "$(dirname "$0")/../tests/terminals/xtermjs"
installed=node_modules/.installed-lock
if [ -f "$installed" ] && cmp -s package-lock.json "$installed"; then
    exit 0
fi
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts
cp package-lock.json "$installed"
