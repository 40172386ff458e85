#!/usr/bin/env bash
# Every artefact a user gets is built twice from a fresh clone of the committed tree, in two
# environments that differ in everything that must not matter: the build path, the time zone,
# the locale, the umask, the number of jobs and the time (the second build starts later). Both
# must give the same bytes; when they do not, diffoscope shows where they differ.
# Usage: test-reproducible.sh [ARTEFACT...] (all of them when none is named; needs the package
# tools, the mingw and aarch64 cross compilers and diffoscope, which it installs when they are
# missing)
# With HAROMSZOG_KEEP_BUILDS=DIR the first environment's builds are kept in DIR (the clone in
# DIR/haromszog, a log for each artefact in DIR/ARTEFACT.log), so that the package test can take
# its package from there instead of building it once more.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/tools/install-package-deps.sh"
bash "$repo/tools/install-windows-deps.sh"
bash "$repo/tools/install-cross-deps.sh"
bash "$repo/tools/install-locales.sh" >/dev/null
bash "$repo/tools/install-missing-packages.sh" --no-install-recommends diffoscope-minimal

# One line for each artefact: its name | the command that builds it, run at the root of the
# clone with $JOBS set (and no | in it) | the files it makes, as patterns relative to that root.
# The Debian package is built with its tests on, as Debian builds it.
artefacts=(
    'deb | dpkg-buildpackage -us -uc -b -j"$JOBS" | ../haromszog_*.deb ../haromszog-dbgsym_*.deb'
    'zip | cmake --preset zip >/dev/null && cmake --build --preset zip -j"$JOBS" | build/zip/haromszog-*-windows-x86_64.zip'
    'linux-x86_64 | CMAKE_BUILD_PARALLEL_LEVEL="$JOBS" bash tools/make-linux-tarball.sh x86_64 >/dev/null | build/static-x86_64/haromszog-*-linux-x86_64.tar.gz'
    'linux-aarch64 | CMAKE_BUILD_PARALLEL_LEVEL="$JOBS" bash tools/make-linux-tarball.sh aarch64 >/dev/null | build/static-aarch64/haromszog-*-linux-aarch64.tar.gz'
)

# The two environments, each: a folder for the clone (so the path differs in length and
# depth), TZ, LC_ALL, umask, jobs, DEB_BUILD_OPTIONS. The first is an ordinary build, the
# package's tests on; the second runs one job alone and leaves those tests out, which write
# nothing that goes into a package (and take minutes when run one at a time), so the same
# bytes also show that they do not.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
[ "$jobs" -ge 2 ] || jobs=2
first=(first UTC C.UTF-8 022 "$jobs" "")
second=(second/with/a/longer/path Asia/Tokyo hu_HU.ISO-8859-2 002 1 nocheck)

work=$(mktemp -d -t haromszog-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
field() { sed -E 's/^ +| +$//g' <<<"$(cut -d'|' -f"$2" <<<"$1")"; }

build_in() { # ENVIRONMENT... ARTEFACT-LINE: the clone's root on standard output
    local folder=$1 zone=$2 locale=$3 mask=$4 jobs=$5 options=$6 line=$7
    local root="$work/$folder/haromszog"
    if [ ! -d "$root" ]; then
        mkdir -p "$work/$folder"
        git clone -q --no-local "$repo" "$root"
    fi
    local log="$work/${folder%%/*}/$(field "$line" 1).log"
    if ! (cd "$root" && umask "$mask" && export TZ="$zone" LC_ALL="$locale" JOBS="$jobs" \
        DEB_BUILD_OPTIONS="$options" &&
        bash -c "$(field "$line" 2)") >"$log" 2>&1; then
        tail -40 "$log" >&2
        fail "building $(field "$line" 1) in $root"
    fi
    echo "$root"
}

wanted=("$@")
for line in "${artefacts[@]}"; do
    name=$(field "$line" 1)
    if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "$name"; then
        continue
    fi
    started=$(date +%s)
    root_a=$(build_in "${first[@]}" "$line")
    root_b=$(build_in "${second[@]}" "$line")
    for pattern in $(field "$line" 3); do
        # shellcheck disable=SC2086 # the pattern is meant to expand
        file_a=$(cd "$root_a" && ls -d $pattern 2>/dev/null | head -1)
        [ -n "$file_a" ] || fail "$name: the first build made no $pattern"
        [ -e "$root_b/$file_a" ] || fail "$name: the second build made no $file_a"
        if ! cmp -s "$root_a/$file_a" "$root_b/$file_a"; then
            diffoscope --text - "$root_a/$file_a" "$root_b/$file_a" | head -200 || true
            fail "$name: $file_a differs between the two builds"
        fi
        echo "$name: $(basename "$file_a") $(sha256sum <"$root_a/$file_a" | cut -d' ' -f1)"
    done
    echo "$name: the same bytes from both builds ($(($(date +%s) - started)) s)"
done
if [ -n "${HAROMSZOG_KEEP_BUILDS:-}" ]; then
    rm -rf "$HAROMSZOG_KEEP_BUILDS"
    mv "$work/${first[0]}" "$HAROMSZOG_KEEP_BUILDS"
fi
