#!/usr/bin/env bash
# Cross-builds the Windows program alone (the zip preset: mingw without its tests, in build/zip),
# packs it into its zip and checks that the zip holds the program, the README for Windows users
# and the licence, in one folder named with the version, and that the .exe keeps the debug
# information the README's addr2line reads.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset zip >/dev/null
cmake --build --preset zip
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/zip/CMakeCache.txt)
folder="haromszog-$version-windows-x86_64"
zip="build/zip/$folder.zip"
listed=$(cmake -E tar tf "$zip" | sort)
expected=$(printf '%s\n' "$folder/LICENSE" "$folder/README.txt" "$folder/haromszog.exe" | sort)
if [ "$listed" != "$expected" ]; then
    echo "FAILED: $zip holds:" >&2
    echo "$listed" >&2
    exit 1
fi
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$OLDPWD/$zip")
if ! cmp -s "$unpacked/$folder/README.txt" docs/README-windows.txt; then
    echo "FAILED: the zip's README.txt is not docs/README-windows.txt" >&2
    exit 1
fi
# The README tells how to turn a report's addresses into source lines from the .exe itself: the
# image-based address of main names main's source line, by a path relative to the source tree.
exe="$unpacked/$folder/haromszog.exe"
main_address=$(x86_64-w64-mingw32-nm "$exe" | sed -n 's/^\([0-9a-f]*\) T main$/\1/p')
place=$(x86_64-w64-mingw32-addr2line -e "$exe" "$main_address")
case "$place" in
    *dialogue/main.cpp:[0-9]*) ;;
    *)
        echo "FAILED: addr2line names main of the zip's .exe as '$place'" >&2
        exit 1
        ;;
esac
echo "Windows zip: $zip holds haromszog.exe with its debug information ($place), README.txt and LICENSE"
