#!/usr/bin/env bash
# Installs the Debian packages the Windows cross build and its tests under wine need: the
# mingw-w64 compiler, wine, tmux for the end-to-end tests, and icoutils (wrestool) to read the
# .exe's version resource back.
set -euo pipefail
exec bash "$(dirname "$0")/install-missing-packages.sh" g++-mingw-w64-x86-64 wine64 wine tmux icoutils
