#!/usr/bin/env bash
# Installs what tools/make-screenshot.py needs: the real-terminal set-up, xwd to take a window,
# and netpbm to turn it into a PNG.
set -euo pipefail
bash "$(dirname "$0")/install-terminal-deps.sh"
exec bash "$(dirname "$0")/install-missing-packages.sh" --no-install-recommends x11-apps netpbm
