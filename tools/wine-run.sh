#!/usr/bin/env bash
# Runs a cross-built Windows program under wine in the project's wine environment; the exit
# status is the program's (wine cuts it to 8 bits). With no program, only makes the prefix.
# Usage: wine-run.sh [--again-after-loader-fault] PREFIX_DIRECTORY [PROGRAM.exe [ARGUMENTS...]]
#
# --again-after-loader-fault is for test programs that may run twice: under load, wine's own
# loader sometimes fails its exit-time check ("Inconsistency detected by ld.so") after the
# program has ended, which is wine's fault and not the program's. Such a run is run once more,
# with its standard error kept in a file and shown after the run; any other failure stands.
set -euo pipefail

again_after_loader_fault=false
if [ "${1:-}" = --again-after-loader-fault ]; then
    again_after_loader_fault=true
    shift
fi
HAROMSZOG_WINEPREFIX="$1"
shift
# shellcheck source=tools/wine-env.sh
source "$(dirname "$0")/wine-env.sh"
if [ $# -eq 0 ]; then
    exit 0
fi
if ! "$again_after_loader_fault"; then
    exec wine "$@"
fi

errors=$(mktemp -t haromszog-wine-errors.XXXXXX)
trap 'rm -f "$errors"' EXIT
for attempt in 1 2; do
    status=0
    wine "$@" 2>"$errors" || status=$?
    cat "$errors" >&2
    if [ "$status" -eq 0 ] || ! grep -q 'Inconsistency detected by ld.so' "$errors"; then
        exit "$status"
    fi
    echo "wine-run.sh: wine's loader failed at exit (run $attempt)" >&2
done
exit "$status"
