#!/usr/bin/env bash
# Installs the Debian packages the real-terminal tests need: a virtual X display, xset, a key
# typist, the window grabber for the screenshots, the terminals (GNU screen runs inside xterm;
# Konsole and xfce4-terminal under a private D-Bus session), tmux as the reference terminal
# that rebuilds the screen of those that cannot show theirs, the GL and font files kitty and
# alacritty load at run time without declaring them, and headless Chromium and Node for
# xterm.js.
set -euo pipefail
here="$(dirname "$0")"
bash "$here/install-missing-packages.sh" --no-install-recommends \
    xvfb xauth x11-utils x11-xserver-utils x11-apps xdotool xterm kitty alacritty \
    rxvt-unicode stterm mlterm xfce4-terminal konsole screen tmux dbus dbus-x11 \
    libgl1 libglx-mesa0 libgl1-mesa-dri libegl1 fonts-dejavu-core chromium nodejs
# The nodejs of some machines brings npm itself and conflicts with Debian's npm package.
command -v npm >/dev/null || bash "$here/install-missing-packages.sh" --no-install-recommends npm
bash "$here/install-xtermjs-deps.sh"
