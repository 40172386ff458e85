#!/usr/bin/env bash
# Installs the Debian packages the real-terminal tests need (a virtual X display, xset, a key
# typist, the two terminals, and the GL and font files kitty loads at run time without
# declaring them), and only those that are missing.
set -euo pipefail

packages=(xvfb xauth x11-utils x11-xserver-utils xdotool xterm kitty libgl1 libglx-mesa0 libgl1-mesa-dri fonts-dejavu-core)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
