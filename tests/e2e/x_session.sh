# The X session of the end-to-end scripts, sourced by them: a display of their own with a window
# manager that frames the windows, and the waits that follow the program's windows. The sourcing
# script sets `work` (its scratch folder), `pids` (the processes its clean-up ends) and `fail`.

# Starts Xvfb at $1 (WxH) on a display number it reserves itself (so that scripts started side
# by side never share one), then openbox on it, and returns once the window manager runs;
# exports DISPLAY.
start_x_session() {
    # The number comes on a line of its own in the server's output.
    Xvfb -displayfd 1 -screen 0 "${1}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    poll 100 grep -qx '[0-9][0-9]*' "$work/xvfb.log" || fail "the X server did not start"
    export DISPLAY=:$(grep -m 1 -x '[0-9][0-9]*' "$work/xvfb.log")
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

# The first visible window whose name matches $1, waited for up to $2 seconds (10).
wait_window() {
    local id
    id=$(timeout "${2:-10}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null) || return 1
    echo "${id%%$'\n'*}"
}
window_gone() { [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
# Until no visible window matches $1, up to ten seconds.
wait_window_gone() { poll 100 window_gone "$1"; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Until window $1 has the focus, the moment it takes keys, up to ten seconds.
wait_active() { poll 100 is_active "$1"; }
# Until process $1 has ended, up to ten seconds.
wait_ended() { poll 100 sh -c '! kill -0 "$1"' sh "$1"; }
