#!/usr/bin/env bash
# Builds the self-contained Linux tarballs of x86-64 and aarch64 (tools/make-linux-tarball.sh),
# builds each again from a copy of the sources in another directory and checks that both are
# the same byte for byte, and runs each program in an empty root (tests/install/
# empty_root_test.py) against the x86-64 build of the default preset, which must be built first.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
# The tracked files as they are now, elsewhere: a build path that shows in the program or the
# tarball makes the two differ.
git ls-files -z | xargs -0 cp --parents --target-directory="$copy"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

for processor in x86_64 aarch64; do
    tarball=$(bash tools/make-linux-tarball.sh "$processor" | tail -1)
    again=$(bash tools/make-linux-tarball.sh "$processor" "$copy" | tail -1)
    if ! cmp "$tarball" "$again"; then
        echo "$processor: the tarball differs when built in another directory"
        exit 1
    fi
    echo "$processor: $(basename "$tarball") is reproducible: $(sha256sum <"$tarball" | cut -c1-16)"
    emulator=()
    if [ "$processor" = aarch64 ]; then emulator=(--emulator qemu-aarch64); fi
    python3 tests/install/empty_root_test.py --tarball "$tarball" \
        --reference "$source_dir/build/default/haromszog" "${emulator[@]}"
done
