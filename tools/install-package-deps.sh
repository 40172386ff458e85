#!/usr/bin/env bash
# Installs the Debian packages the package test needs: the Debian package tools (debhelper,
# dpkg-dev, the build essentials, lintian, and devscripts for hardening-check), the build's own
# dependencies, man-db and tmux to try the installed program, and autopkgtest to run the
# package's own tests.
set -euo pipefail
exec bash "$(dirname "$0")/install-missing-packages.sh" --no-install-recommends \
    build-essential debhelper dpkg-dev lintian devscripts cmake ninja-build \
    libgtest-dev man-db tmux git autopkgtest python3
