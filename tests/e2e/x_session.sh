# The X session of the end-to-end scripts, sourced by them: a scratch folder `work`, a display of
# their own with a window manager that frames the windows, and the waits that follow the
# program's windows. The processes put in `pids` are ended, and the folder removed, when the
# script exits. The sourcing script defines `fail`.

work=$(mktemp -d)
pids=()
end_session() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap end_session EXIT

# Starts Xvfb at $1 (WxH) on the first display from :71 that it can take, then openbox on it, and
# returns once the window manager runs; exports DISPLAY. Scripts started side by side never share
# a display: the server that takes one writes its process id in the display's lock file, and a
# server that finds the display taken ends.
start_x_session() {
    local n server=
    for n in $(seq 71 170); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 "${1}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
        server=$!
        poll 100 display_settled "$n" "$server"
        owns_display "$n" "$server" && break
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
        server=
    done
    [ -n "$server" ] || fail "no display for the X server"
    pids+=("$server")
    export DISPLAY=:$n
    poll 100 xdotool getmouselocation || fail "the X server did not start"
    # A running window manager names its check window on the root window. On a loaded machine
    # openbox has now and then not come up: a second one is tried before giving up.
    local attempt
    for attempt in 1 2; do
        openbox >>"$work/openbox.log" 2>&1 &
        pids+=($!)
        poll 150 wm_running && break
        kill "$!" 2>/dev/null
    done
    wm_running || fail "the window manager did not start: $(cat "$work/openbox.log")"
    unset QT_QPA_PLATFORM
}
owns_display() { [ "$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null)" = "$2" ] && kill -0 "$2"; }
display_settled() { owns_display "$1" "$2" || ! kill -0 "$2"; }
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# Runs a command every tenth of a second, at most $1 times, until it succeeds.
poll() {
    local tries=$1 _
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The first visible window whose name matches $1, waited for up to $2 seconds (10). Searched
# again and again rather than with --sync: a window that goes away while xdotool looks at it (a
# closing box) makes that search fail at once instead of waiting.
wait_window() {
    local id _
    for _ in $(seq $((${2:-10} * 10))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null) && [ -n "$id" ] &&
            { echo "${id%%$'\n'*}"; return 0; }
        sleep 0.1
    done
    return 1
}
window_gone() { [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
# Until no visible window matches $1, up to ten seconds.
wait_window_gone() { poll 100 window_gone "$1"; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Until window $1 has the focus, the moment it takes keys, up to ten seconds.
wait_active() { poll 100 is_active "$1"; }
# Until process $1 has ended, up to ten seconds.
wait_ended() { poll 100 sh -c '! kill -0 "$1"' sh "$1"; }
