# Sourced, not run: the environment in which every wine process of the build and the tests runs.
# REQUIRES: HAROMSZOG_WINEPREFIX names the private prefix (a directory under the build directory).

export WINEPREFIX="$HAROMSZOG_WINEPREFIX"
export WINEDEBUG=-all
export LANG=C.UTF-8
# No dialog, no browser or .NET installer, no menu entries, no crash reporter.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# The wine server and the system processes it starts (services, devices) outlive the program
# they were started for. Started by the program's own wine they would keep its output pipe open,
# and whoever reads that pipe (ctest, a test) would wait for them to end; so they are started
# here, on no descriptor of ours. The server is kept for five minutes after its last program,
# so that a build between the configure step and the tests seldom finds it gone.
# wineserver exits with 2 when the prefix's server is running already.
wine_server_up() {
    wineserver -p300 </dev/null >/dev/null 2>&1 9>&-
}

wine_server_start() {
    (
        flock 9
        if wine_server_up; then
            wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
        fi
    ) 9>"$WINEPREFIX.server-lock"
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
            # wineboot starts the system processes of the new prefix itself.
            wine_server_up || true
            wineboot --init </dev/null >/dev/null 2>&1 9>&-
            touch "$WINEPREFIX/.haromszog-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
wine_server_start
