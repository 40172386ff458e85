#!/usr/bin/env bash
# Builds and runs every test: the GCC build, the Clang build and the sanitizer build, then
# each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
bash tools/install-terminal-deps.sh

for workflow in default clang asan fuzz; do
    echo "=== workflow: $workflow"
    cmake --workflow --preset "$workflow"
done
