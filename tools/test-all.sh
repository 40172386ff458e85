#!/usr/bin/env bash
# Builds and runs every test: the GCC, Clang and sanitizer builds (each with the tmux tests; the
# real-terminal scenarios run in the GCC build alone), the fuzz targets for a bounded time, the
# Windows build under wine, the builds for aarch64, i686 and s390x (unit tests and the
# differential test against the x86-64 build), the Windows zip, and the Debian package built,
# installed, run and purged.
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
for workflow in default clang asan fuzz mingw aarch64 i686 s390x; do
    echo "=== workflow: $workflow"
    cmake --workflow --preset "$workflow"
    if [ "$workflow" = default ]; then
        # A scenario that passed only on its second try is flaky: counted here, not hidden.
        python3 tests/terminals/scenarios.py --summary build/default/tests/terminals/outcomes.txt
        # The web page (WebAssembly in headless Chromium) compares its screens with this build.
        echo "=== workflow: web"
        cmake --workflow --preset web
    fi
done

echo "=== Windows zip"
bash tools/test-windows-zip.sh
echo "=== Debian package"
time bash tools/test-debian-package.sh
