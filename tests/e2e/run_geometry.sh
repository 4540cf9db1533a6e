#!/bin/bash
# Where the windows of the built program appear on a real X server with a window manager that
# frames them: the restored main window, the editor and every message box (each a new window)
# must be centred with their frames, as the window manager drew them.
#
#   run_geometry.sh <Velistra executable> <data file to start with>
set -u
exe=$1 data=$2

. "$(dirname "$0")/x_session.sh"
fail() {
    echo "FAIL: $*" >&2
    echo "--- program output" >&2
    cat "$work/app.log" >&2
    exit 1
}

cp "$exe" "$work/Velistra"
cp "$data" "$work/Te02data.dat"

SCREEN_W=1280 SCREEN_H=1024
start_x_session ${SCREEN_W}x$SCREEN_H

(cd / && exec "$work/Velistra") >"$work/app.log" 2>&1 &
app=$!
pids+=($app)

main=$(wait_window 'VELISTRA - Rubrica' 20) || fail "the main window did not appear"
wait_active "$main" || fail "the main window did not take the focus"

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
centred() {
    local x y w h
    read -r x y w h <<<"$(frame_of "$1")"
    local dx=$((2 * x + w - SCREEN_W)) dy=$((2 * y + h - SCREEN_H))
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]
}
expect_centred() {
    local what=$1 id=$2 x y w h
    read -r x y w h <<<"$(frame_of "$id")"
    echo "$what: frame $x,$y ${w}x$h"
    centred "$id" ||
        fail "$what is not centred: frame at $x,$y size ${w}x$h on a ${SCREEN_W}x$SCREEN_H screen"
}
# A new window, once the window manager has framed it and given it the focus.
framed_window() {
    local id
    id=$(wait_window "$1") || fail "no window named $1"
    wait_active "$id" || fail "the window named $1 did not take the focus"
    poll 50 framed "$id" || fail "the window named $1 has no frame"
    echo "$id"
}
framed() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q =; }
wait_gone() { wait_window_gone "$1" || fail "the window named $1 did not close"; }

# The command buttons sit in the column at the right of the grid (see run_e2e.sh).
click_button() {
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" $((WIDTH - 83)) "$1" click 1
}

# First with the main window maximised: the editor and the boxes are the first windows the
# window manager frames at their own size.

click_button 122 # Inserisci
editor=$(framed_window '^INSERIMENTO/MODIFICA NOMINATIVO$') || exit 1
expect_centred "editor" "$editor"

# "Conferma" with every field empty: a new message box each time.
for round in 1 2; do
    xdotool mousemove --window "$editor" 460 296 click 1
    box=$(framed_window '^Velistra$') || exit 1
    expect_centred "message box $round" "$box"
    xdotool key Return
    wait_gone '^Velistra$'
done
xdotool mousemove --window "$editor" 588 296 click 1 # Esci
wait_gone '^INSERIMENTO/MODIFICA NOMINATIVO$'

click_button 186 # Cancella
confirm=$(framed_window '^Confirm$') || exit 1
expect_centred "confirmation box" "$confirm"
xdotool key Escape
wait_gone '^Confirm$'

# The main window starts maximised; a double click on its title bar restores it.
read -r x y w h <<<"$(frame_of "$main")"
xdotool mousemove $((x + w / 2)) $((y + 6)) click --repeat 2 --delay 80 1
# Once the window manager has restored it: the designed size, centred.
restored() { [ "$(client_of "$main")" = "950 548" ] && centred "$main"; }
poll 50 restored
read -r cw ch <<<"$(client_of "$main")"
[ "$cw $ch" = "950 548" ] || fail "the restored main window's client area is ${cw}x$ch"
expect_centred "restored main window" "$main"

# Opened again over the restored main window, the editor is centred again.
click_button 122
editor=$(framed_window '^INSERIMENTO/MODIFICA NOMINATIVO$') || exit 1
expect_centred "editor, second time" "$editor"
xdotool mousemove --window "$editor" 588 296 click 1
wait_gone '^INSERIMENTO/MODIFICA NOMINATIVO$'

click_button 274 # Esci
wait_ended "$app" || fail "the program did not end"
echo "PASS: geometry"
