#!/usr/bin/env bash
# Installs the Debian packages the builds for other processors need: the cross compilers (with
# their binutils, addr2line among them, and the target's C and C++ run-times), qemu-user to run
# the aarch64 and s390x programs (the i686 ones run natively), and GoogleTest's source, which
# each cross build compiles for its target.
set -euo pipefail
exec bash "$(dirname "$0")/install-missing-packages.sh" --no-install-recommends \
    g++-aarch64-linux-gnu g++-i686-linux-gnu g++-s390x-linux-gnu qemu-user googletest \
    python3 cmake ninja-build
