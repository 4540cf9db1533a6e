#!/bin/bash
# Where the windows of the built program appear on a real X server with a window manager that
# frames them: the restored main window, the editor and every message box (each a new window)
# must be centred with their frames, as the window manager drew them.
#
#   run_geometry.sh <Velistra executable> <data file to start with>
set -u
exe=$1 data=$2

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- program output" >&2
    cat "$work/app.log" >&2
    exit 1
}

cp "$exe" "$work/Velistra"
cp "$data" "$work/Te02data.dat"

for n in $(seq 121 170); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
done
export DISPLAY=:$n
SCREEN_W=1280 SCREEN_H=1024
Xvfb "$DISPLAY" -screen 0 ${SCREEN_W}x${SCREEN_H}x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

unset QT_QPA_PLATFORM
(cd / && exec "$work/Velistra") >"$work/app.log" 2>&1 &
app=$!
pids+=($app)

main=$(timeout 20 xdotool search --sync --onlyvisible --name 'VELISTRA - Rubrica') ||
    fail "the main window did not appear"
main=${main%%$'\n'*}
sleep 1.5

# "x y width height" of a window's frame, as the window manager placed it: the client area
# widened by the frame extents the window manager announces.
frame_of() {
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    xwininfo -id "$1" | awk -v e="${extents:-0,0,0,0}" '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END { split(e, m, ","); print x - m[1], y - m[3], w + m[1] + m[2], h + m[3] + m[4] }'
}
# "width height" of a window's client area.
client_of() { xwininfo -id "$1" | awk '/^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w, h }'; }

# The frame's centre may be half a pixel off when a side is odd.
expect_centred() {
    local what=$1 id=$2
    read -r x y w h <<<"$(frame_of "$id")"
    local dx=$((2 * x + w - SCREEN_W)) dy=$((2 * y + h - SCREEN_H))
    echo "$what: frame $x,$y ${w}x$h"
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] ||
        fail "$what is not centred: frame at $x,$y size ${w}x$h on a ${SCREEN_W}x$SCREEN_H screen"
}
wait_window() {
    local id
    id=$(timeout 10 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null) ||
        fail "no window named $1"
    sleep 0.7
    echo "${id%%$'\n'*}"
}
wait_gone() {
    for _ in $(seq 100); do
        [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && { sleep 0.3; return; }
        sleep 0.1
    done
    fail "the window named $1 did not close"
}

# The command buttons sit in the column at the right of the grid (see run_e2e.sh).
click_button() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" $((WIDTH - 83)) "$1" click 1
}

# First with the main window maximised: the editor and the boxes are the first windows the
# window manager frames at their own size.

click_button 122 # Inserisci
editor=$(wait_window '^INSERIMENTO/MODIFICA NOMINATIVO$')
expect_centred "editor" "$editor"

# "Conferma" with every field empty: a new message box each time.
for round in 1 2; do
    xdotool mousemove --window "$editor" 460 296 click 1
    box=$(wait_window '^Velistra$')
    expect_centred "message box $round" "$box"
    xdotool key Return
    wait_gone '^Velistra$'
done
xdotool mousemove --window "$editor" 588 296 click 1 # Esci
wait_gone '^INSERIMENTO/MODIFICA NOMINATIVO$'

click_button 186 # Cancella
confirm=$(wait_window '^Confirm$')
expect_centred "confirmation box" "$confirm"
xdotool key Escape
wait_gone '^Confirm$'

# The main window starts maximised; a double click on its title bar restores it.
read -r x y w h <<<"$(frame_of "$main")"
xdotool mousemove $((x + w / 2)) $((y + 6)) click --repeat 2 --delay 80 1
sleep 1.5
read -r cw ch <<<"$(client_of "$main")"
[ "$cw $ch" = "950 548" ] || fail "the restored main window's client area is ${cw}x$ch"
expect_centred "restored main window" "$main"

# Opened again over the restored main window, the editor is centred again.
click_button 122
editor=$(wait_window '^INSERIMENTO/MODIFICA NOMINATIVO$')
expect_centred "editor, second time" "$editor"
xdotool mousemove --window "$editor" 588 296 click 1
wait_gone '^INSERIMENTO/MODIFICA NOMINATIVO$'

click_button 274 # Esci
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end"
echo "PASS: geometry"
