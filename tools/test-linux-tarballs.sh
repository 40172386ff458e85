#!/usr/bin/env bash
# Builds the self-contained Linux tarballs of x86-64 and aarch64 (tools/make-linux-tarball.sh)
# and runs each program in an empty root (tests/install/empty_root_test.py) against the x86-64
# build of the default preset, which must be built first. That two builds of a tarball give the
# same bytes is checked with the other artefacts by tools/test-reproducible.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

for processor in x86_64 aarch64; do
    tarball=$(bash tools/make-linux-tarball.sh "$processor" | tail -1)
    emulator=()
    if [ "$processor" = aarch64 ]; then emulator=(--emulator qemu-aarch64); fi
    python3 tests/install/empty_root_test.py --tarball "$tarball" \
        --reference "$source_dir/build/default/haromszog" "${emulator[@]}"
done
