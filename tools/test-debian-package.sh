#!/usr/bin/env bash
# The Debian package as a user gets it: built the Debian way in a fresh clone of the committed
# tree, checked by lintian and hardening-check, its debian/tests run by autopkgtest, installed on
# this machine (CI's is thrown away afterwards), the installed program run once through a whole
# dialogue in tmux and once into a report whose addresses addr2line resolves, both manual pages
# shown, and purged again.
# Usage: test-debian-package.sh (from anywhere in the work tree; needs root for the install)
# With HAROMSZOG_BUILT_PACKAGE=DIR it takes the package that HAROMSZOG_KEEP_BUILDS=DIR
# tools/test-reproducible.sh deb built and kept there (and removes DIR at the end).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/tools/install-package-deps.sh"

work=$(mktemp -d -t haromszog-package.XXXXXX)
socket="$work/tmux.socket"
installed=no
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -qq)
clean_up() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    if [ "$installed" = yes ]; then
        DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge haromszog haromszog-dbgsym >/dev/null || true
    fi
    rm -rf "$work"
}
trap clean_up EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

if [ -n "${HAROMSZOG_BUILT_PACKAGE:-}" ]; then
    # The reproducibility check's first build, kept: a fresh clone built the same way.
    echo "--- the package built in a fresh clone by tools/test-reproducible.sh"
    rm -rf "$work"
    work=$HAROMSZOG_BUILT_PACKAGE
    socket="$work/tmux.socket"
    [ -f "$work/deb.log" ] || fail "no package build in $work"
    mv "$work/deb.log" "$work/build.log"
else
    echo "--- build in a fresh clone"
    git clone -q --no-local "$repo" "$work/haromszog"
    jobs=$(nproc)
    [ "$jobs" -le 8 ] || jobs=8
    started=$(date +%s)
    if ! (cd "$work/haromszog" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$work/build.log" 2>&1; then
        tail -60 "$work/build.log"
        fail "dpkg-buildpackage"
    fi
    echo "built in $(($(date +%s) - started)) s"
fi
version=$(cd "$work/haromszog" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
grep -E '^[0-9]+% tests passed' "$work/build.log" || fail "no test ran during the package build"
# What the build leaves in the tree is ignored: a packager's git status stays clean.
left=$(cd "$work/haromszog" && git status --porcelain)
[ -z "$left" ] || fail "the package build leaves files that git shows: $left"
deb="$work/haromszog_${version}_${arch}.deb"
dbgsym="$work/haromszog-dbgsym_${version}_${arch}.deb"
changes="$work/haromszog_${version}_${arch}.changes"

echo "--- lintian"
lintian --info --display-info --fail-on error,warning "$changes" "$deb" || fail "lintian"

# Debian's own CI runs debian/tests against the package on a testbed; the null runner makes
# this machine the testbed, so autopkgtest installs the package here (and the purge below
# removes it).
echo "--- autopkgtest"
installed=yes
if ! autopkgtest --no-built-binaries "$deb" "$work/haromszog/" -- null >"$work/autopkgtest.log" 2>&1; then
    cat "$work/autopkgtest.log"
    fail "autopkgtest"
fi
sed -n '/@@@@ summary/,$p' "$work/autopkgtest.log" | grep -E '^[a-z0-9-]+ +(PASS|FAIL|SKIP|FLAKY)'

echo "--- install"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$deb" "$dbgsym" >/dev/null
[ "$(command -v haromszog)" = /usr/bin/haromszog ] || fail "haromszog is not /usr/bin/haromszog"

echo "--- hardening-check"
hardening=$(hardening-check /usr/bin/haromszog || true)
echo "$hardening"
for protection in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep -q "^ $protection: yes" <<<"$hardening" || fail "hardening-check: $protection"
done
# No function of the program has a frame large enough to need stack probes: "unknown" then.
grep -qE '^ Stack clash protection: (yes|unknown)' <<<"$hardening" || fail "stack clash protection"
# Control-flow protection marks the program only when every object linked in is marked; where
# the C library's start files are not, the compiler's marks are dropped.
if ! grep -q '^ Control flow integrity: yes' <<<"$hardening"; then
    start_file=$(gcc -print-file-name=Scrt1.o)
    if readelf -n "$start_file" | grep -q 'IBT'; then
        fail "control flow integrity, though $start_file is marked for it"
    fi
    echo "(control flow integrity: the C library's start files are not marked for it)"
fi

echo "--- a whole dialogue in tmux"
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 30 \
    "/usr/bin/haromszog; echo \$? >'$work/status'; sleep 600"
screen() { tmux -S "$socket" capture-pane -p; }
wait_for() {
    for _ in $(seq 100); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    screen
    fail "the screen did not show: $1"
}
wait_for "oldalanak a hosszat:"
for length in 3 4 5 4; do
    tmux -S "$socket" send-keys "$length" Enter
done
wait_for "A haromszog kerulete:      12.00 egyseg"
wait_for "A haromszog terulete:       6.00 egyseg"
wait_for "Kilepeshez nyomjon meg egy billentyut"
[ ! -e "$work/status" ] || fail "the program ended before the final key"
tmux -S "$socket" send-keys x
for _ in $(seq 100); do
    [ -s "$work/status" ] && break
    sleep 0.1
done
[ "$(cat "$work/status" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/status" 2>/dev/null)"
echo "dialogue ended with exit status 0"

echo "--- a report and addr2line"
set +e
report=$(printf 'x\n' | /usr/bin/haromszog | tr -d '\r')
status=$?
set -e
[ "$status" = 106 ] || fail "exit status $status for text that is not a number"
address=$(sed -n '1s/^Runtime error 106 at \$\([0-9A-F]\{8\}\)$/\1/p' <<<"$report")
[ -n "$address" ] || fail "report: $report"
place=$(addr2line -f -C -e /usr/bin/haromszog "$address")
echo "$address: $(tr '\n' ' ' <<<"$place")"
grep -q 'dialogue/calculator.cpp:[0-9]' <<<"$place" || fail "addr2line named no source line"
# Named from the top of the source tree, with no build folder in front.
grep -qE '^(\./)?dialogue/calculator\.cpp:[0-9]' <<<"$place" ||
    fail "the source file is not named from the top of the source tree: $place"

echo "--- manual pages"
export MANWIDTH=80 LC_ALL=C.UTF-8
man haromszog | grep -q 'haromszog - perimeter and area of a triangle' || fail "man haromszog"
man -L hu haromszog | grep -q 'haromszog - háromszög kerülete és területe' || fail "man -L hu"
# No English hyphenation of Hungarian words: no line ends in a broken word.
if man -L hu haromszog | grep -q '‐$'; then fail "man -L hu breaks words with hyphens"; fi
for page in /usr/share/man/man1/haromszog.1.gz /usr/share/man/hu/man1/haromszog.1.gz; do
    warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done
echo "both pages shown"

echo "--- purge"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge haromszog haromszog-dbgsym >/dev/null
installed=no
for path in /usr/bin/haromszog /usr/share/doc/haromszog /usr/share/man/man1/haromszog.1.gz \
    /usr/share/man/hu/man1/haromszog.1.gz; do
    [ ! -e "$path" ] || fail "$path is left after the purge"
done
if dpkg-query -W -f='${Status}' haromszog 2>/dev/null | grep -q installed; then
    fail "haromszog is still known to dpkg"
fi
echo "package test: built, lintian-clean, installed, run, purged"
