#!/usr/bin/env bash
# The README's first command, as a newcomer runs it on a machine with only a C++ compiler, CMake
# and Ninja: the command is taken from the README itself and run in a copy of the work tree with
# GoogleTest and Python hidden (a private mount namespace); its build must use no -Werror, and
# the program it starts must run a whole dialogue from piped input to exit status 0.
# Usage: test-run-command.sh (from anywhere in the work tree)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/tools/install-missing-packages.sh" bubblewrap

work=$(mktemp -d -t haromszog-run-command.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The first fenced block of the README is the command.
command=$(awk '/^```/ { if (inside) exit; inside = 1; next } inside' "$repo/README.md")
[ -n "$command" ] || fail "no command block in README.md"
echo "command: $command"

# The README's second command is every test, as CI runs it: the last line of .ci/run.
second=$(awk '/^```/ { fences++; next } fences == 3' "$repo/README.md")
ci=$(tail -n 1 "$repo/.ci/run")
[ "$second" = "$ci" ] || fail "the README's second command ($second) is not what .ci/run runs ($ci)"

# The tracked and the new files as they are now, without any build tree.
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 tar cf - --ignore-failed-read) | tar xf - -C "$work" --one-top-level=haromszog

# Whatever of GoogleTest (and Google Benchmark) CMake could find is covered by empty folders or
# the empty device, and so is Python, which the tests need and the program does not; the search
# path is the system's alone.
hide=()
multiarch=$(gcc -print-multiarch)
for folder in /usr/include/gtest /usr/include/gmock /usr/src/googletest /usr/src/gtest \
    /usr/lib/"$multiarch"/cmake/GTest /usr/lib/"$multiarch"/cmake/benchmark; do
    [ -d "$folder" ] && [ ! -L "$folder" ] && hide+=(--tmpfs "$folder")
done
for file in /usr/lib/"$multiarch"/libg{test,mock}* /usr/bin/python3*; do
    [ -e "$file" ] && [ ! -L "$file" ] && hide+=(--ro-bind /dev/null "$file")
done

cd "$work/haromszog"
hidden() {
    bwrap --bind / / --dev /dev "${hide[@]}" --chdir "$PWD" \
        --setenv PATH /usr/local/bin:/usr/bin:/bin "$@"
}
if hidden python3 -c '' 2>/dev/null || hidden test -e /usr/include/gtest/gtest.h; then
    fail "GoogleTest or Python is still in sight"
fi
if ! printf '3\n4\n5\n4\n\n' | hidden bash -c "$command" >"$work/run.log" 2>&1; then
    tail -30 "$work/run.log"
    fail "the README's first command"
fi
if grep -rq --include=compile_commands.json --include=build.ninja -e -Werror build; then
    fail "the build treats warnings as errors"
fi
# A plain configure without a preset leaves the tests out rather than stopping.
hidden cmake -S . -B build/plain -G Ninja >"$work/plain.log" 2>&1 || {
    cat "$work/plain.log"
    fail "a plain configure without GoogleTest"
}
grep -q 'GoogleTest not found: the tests are left out' "$work/plain.log" || fail "GoogleTest was found"
echo "the README's first command built and ran the program without GoogleTest and without -Werror"
