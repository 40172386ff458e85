#!/usr/bin/env bash
# Installs the Debian packages the Windows cross build and its tests under wine need (the
# mingw-w64 compiler, wine, and tmux for the end-to-end tests), and only those that are missing.
set -euo pipefail

packages=(g++-mingw-w64-x86-64 wine64 wine tmux)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
