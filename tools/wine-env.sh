# Sourced, not run: the environment in which every wine process of the build and the tests runs.
# REQUIRES: HAROMSZOG_WINEPREFIX names the private prefix (a directory under the build directory).
# The first user makes the prefix once, under a lock, so parallel tests wait for it instead of
# racing to initialise it.

export WINEPREFIX="$HAROMSZOG_WINEPREFIX"
export WINEDEBUG=-all
export LANG=C.UTF-8
# No dialog, no browser or .NET installer, no menu entries, no crash reporter.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY

wine_prefix_ready() {
    [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.haromszog-ready" ]
}

if ! wine_prefix_ready; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if ! wine_prefix_ready; then
            wineboot --init >/dev/null 2>&1 </dev/null
            wineserver --wait
            touch "$WINEPREFIX/.haromszog-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
