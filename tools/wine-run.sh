#!/usr/bin/env bash
# Runs a cross-built Windows program under wine in the project's wine environment; the exit
# status is the program's (wine cuts it to 8 bits). With no program, only makes the prefix.
# Usage: wine-run.sh PREFIX_DIRECTORY [PROGRAM.exe [ARGUMENTS...]]
set -euo pipefail

HAROMSZOG_WINEPREFIX="$1"
shift
# shellcheck source=tools/wine-env.sh
source "$(dirname "$0")/wine-env.sh"
if [ $# -gt 0 ]; then
    exec wine "$@"
fi
