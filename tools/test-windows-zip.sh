#!/usr/bin/env bash
# Cross-builds the Windows program alone (the zip preset: mingw without its tests, in build/zip),
# packs it into its zip and checks that the zip holds the program, the README with its pictures
# and the licence, in one folder named with the version.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset zip >/dev/null
cmake --build --preset zip
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/zip/CMakeCache.txt)
folder="haromszog-$version-windows-x86_64"
zip="build/zip/$folder.zip"
listed=$(cmake -E tar tf "$zip" | sort)
expected=$(printf '%s\n' "$folder/LICENSE" "$folder/README.md" "$folder/docs/haromszog-dialogue.png" \
    "$folder/docs/haromszog-web.png" "$folder/haromszog.exe" | sort)
if [ "$listed" != "$expected" ]; then
    echo "FAILED: $zip holds:" >&2
    echo "$listed" >&2
    exit 1
fi
echo "Windows zip: $zip holds haromszog.exe, README.md, its pictures and LICENSE"
