#!/usr/bin/env bash
# Builds the self-contained Linux executable of one processor (x86_64 or aarch64: the presets
# static-x86_64 and static-aarch64, a static position-independent program) and packs it with
# the two manual pages, the README and the licence as
# build/static-PROCESSOR/haromszog-VERSION-linux-PROCESSOR.tar.gz, a tree to unpack into any
# prefix (`tar -xzf ... --strip-components=1 -C ~/.local`).
#
# The tarball is the same, byte for byte, wherever and whenever it is built from the same
# commit: every member has the time of SOURCE_DATE_EPOCH (by default the commit's time), owner
# 0, the usual modes, and sorted names; gzip keeps no name or time; and the program holds no
# path of the machine it was built on.
#
#     tools/make-linux-tarball.sh PROCESSOR [SOURCE_DIR]
set -euo pipefail
processor=$1
source_dir=$(realpath "${2:-$(dirname "$0")/..}")
cd "$source_dir"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

preset=static-$processor
build_dir=build/$preset
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target haromszog

version=$(sed -n 's/^project(haromszog VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=haromszog-$version-linux-$processor
staging=$build_dir/tarball
rm -rf "$staging"
DESTDIR= cmake --install "$build_dir" --prefix "$staging/$name" >/dev/null

tar --create --directory="$staging" --sort=name --format=gnu --owner=0 --group=0 \
    --numeric-owner --mode=u=rwX,go=rX --mtime="@$SOURCE_DATE_EPOCH" "$name" |
    gzip -9 -n >"$build_dir/$name.tar.gz"
echo "$source_dir/$build_dir/$name.tar.gz"
