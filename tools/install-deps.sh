#!/usr/bin/env bash
# Installs the Debian packages the native builds and their tests need: the compilers, CMake and
# Ninja, GoogleTest and Google Benchmark, the fuzzer's run-time, tmux, Python (the tests written
# in it), binutils (addr2line) and bsdutils (script, which records what a program writes to its
# terminal).
set -euo pipefail
exec bash "$(dirname "$0")/install-missing-packages.sh" \
    cmake ninja-build g++ clang libgtest-dev libbenchmark-dev tmux python3 binutils bsdutils libclang-rt-14-dev
