# Sourced, not run: the environment in which every wine process of the build and the tests runs.
# REQUIRES: HAROMSZOG_WINEPREFIX names the private prefix (a directory under the build directory).

export WINEPREFIX="$HAROMSZOG_WINEPREFIX"
export WINEDEBUG=-all
export LANG=C.UTF-8
# No dialog, no browser or .NET installer, no menu entries, no crash reporter.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# The wine server outlives the program it was started for. Started by wine itself it would keep
# the program's output pipe open, and whoever reads that pipe (ctest, a test) would wait for the
# server to end; so it is started here, on no descriptor of ours, and kept for a minute.
wine_server_start() {
    wineserver -p60 </dev/null >/dev/null 2>&1 9>&- || true
}

wine_prefix_ready() {
    [ -f "$WINEPREFIX/.haromszog-ready" ]
}

# The first user makes the prefix, under a lock, so that parallel tests wait for it instead of
# racing to initialise it.
if ! wine_prefix_ready; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if ! wine_prefix_ready; then
            wine_server_start
            wineboot --init </dev/null >/dev/null 2>&1 9>&-
            touch "$WINEPREFIX/.haromszog-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
wine_server_start
