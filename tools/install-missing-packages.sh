#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing; does nothing when all are there.
# Usage: install-missing-packages.sh [--no-install-recommends] PACKAGE...
set -euo pipefail

apt_options=()
if [ "${1:-}" = --no-install-recommends ]; then
    apt_options+=("$1")
    shift
fi

missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    # Another install running on the machine holds the lock for a while: wait for it.
    lock_wait=(-o DPkg::Lock::Timeout=600)
    apt-get "${lock_wait[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive apt-get "${lock_wait[@]}" install -y -qq "${apt_options[@]}" \
        "${missing[@]}"
fi
