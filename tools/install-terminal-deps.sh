#!/usr/bin/env bash
# Installs the Debian packages the real-terminal tests need: a virtual X display, xset, a key
# typist, the two terminals, and the GL and font files kitty loads at run time without
# declaring them.
set -euo pipefail
exec bash "$(dirname "$0")/install-missing-packages.sh" --no-install-recommends \
    xvfb xauth x11-utils x11-xserver-utils xdotool xterm kitty libgl1 libglx-mesa0 \
    libgl1-mesa-dri fonts-dejavu-core
