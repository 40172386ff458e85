#!/usr/bin/env bash
# Builds and runs every test: the GCC, Clang and sanitizer builds (each with the tmux tests; the
# real-terminal scenarios run in the GCC build alone), the fuzz targets for a bounded time, the
# Windows build under wine, the builds for aarch64, i686, s390x, armhf, armel, ppc64el, riscv64,
# mips64el and mipsel (unit tests and the differential test against the x86-64 build), the
# README's first command without GoogleTest, the Windows zip, the self-contained Linux tarballs
# (built twice, run in an empty root), the Debian package and the zip each built twice to the same
# bytes, and the Debian package installed, checked by autopkgtest, run and purged.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
bash tools/install-locales.sh
bash tools/install-terminal-deps.sh
bash tools/install-windows-deps.sh
bash tools/install-cross-deps.sh
bash tools/install-package-deps.sh
bash tools/install-web-deps.sh

# mingw cross-builds the Windows .exe and runs its tests under wine; it and the other
# processors' builds come after default, whose x86-64 build their differential tests compare
# with.
for workflow in default clang asan fuzz mingw aarch64 i686 s390x \
    armhf armel ppc64el riscv64 mips64el mipsel; do
    echo "=== workflow: $workflow"
    cmake --workflow --preset "$workflow"
    if [ "$workflow" = default ]; then
        # Every product file but each system's own compiles as strict POSIX.
        echo "=== strict POSIX"
        cmake --build build/default --target strict_posix
        # A scenario that passed only on its second try is flaky: counted here, not hidden.
        python3 tests/terminals/scenarios.py --summary build/default/tests/terminals/outcomes.txt
        # The web page (WebAssembly in headless Chromium) compares its screens with this build.
        echo "=== workflow: web"
        cmake --workflow --preset web
    fi
done

echo "=== The README's first command, without GoogleTest"
bash tools/test-run-command.sh
echo "=== Windows zip"
bash tools/test-windows-zip.sh
echo "=== Linux tarballs"
bash tools/test-linux-tarballs.sh
# Each artefact built twice must give the same bytes; the package test takes the first build's
# package rather than building it a third time.
echo "=== Reproducible artefacts"
built=$(mktemp -d -t haromszog-built.XXXXXX)
HAROMSZOG_KEEP_BUILDS="$built" bash tools/test-reproducible.sh
echo "=== Debian package"
time HAROMSZOG_BUILT_PACKAGE="$built" bash tools/test-debian-package.sh
