#!/usr/bin/env bash
# Installs the locale sources and generates the single-byte locales that the terminal tests run
# the program in, where they are missing: Latin-2 and Latin-1 by their full names, and Latin-2
# once more under the bare name hu_HU, whose codeset only the locale's own data tells.
set -euo pipefail
bash "$(dirname "$0")/install-missing-packages.sh" locales

# locale -a lists them with the codeset spelled in lower case without dashes.
generate() {
    local source="$1" charmap="$2" name="$3" listed="$4"
    if ! locale -a | grep -qx "$listed"; then
        echo "generating locale $name"
        # localedef exits non-zero on mere warnings; whether the locale is there decides.
        localedef -i "$source" -f "$charmap" "$name" || true
    fi
    locale -a | grep -qx "$listed" || { echo "locale $name could not be generated" >&2; exit 1; }
}
generate hu_HU ISO-8859-2 hu_HU.ISO-8859-2 hu_HU.iso88592
generate en_US ISO-8859-1 en_US.ISO-8859-1 en_US.iso88591
generate hu_HU ISO-8859-2 hu_HU hu_HU
