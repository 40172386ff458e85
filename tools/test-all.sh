#!/usr/bin/env bash
# Builds and runs every test: the GCC build, the Clang build and the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
bash tools/install-terminal-deps.sh

for workflow in default clang asan; do
    echo "=== workflow: $workflow"
    cmake --workflow --preset "$workflow"
done
