#!/usr/bin/env bash
# Installs the Debian packages the builds for other processors need: the cross compilers (with
# their binutils, addr2line among them, and the target's C and C++ run-times; riscv64's come from
# the cross packages, as the release has no riscv64 archive), qemu-user to run the programs of
# every processor but i686 (which run natively), GoogleTest's source, which each cross build
# compiles for its target, and bubblewrap for the empty root that the self-contained Linux
# tarballs are tested in.
set -euo pipefail
exec bash "$(dirname "$0")/install-missing-packages.sh" --no-install-recommends \
    g++-aarch64-linux-gnu g++-i686-linux-gnu g++-s390x-linux-gnu \
    g++-arm-linux-gnueabihf g++-arm-linux-gnueabi g++-powerpc64le-linux-gnu \
    g++-riscv64-linux-gnu libc6-riscv64-cross libstdc++-12-dev-riscv64-cross \
    g++-mips64el-linux-gnuabi64 g++-mipsel-linux-gnu qemu-user googletest bubblewrap \
    python3 cmake ninja-build
