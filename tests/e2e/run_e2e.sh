#!/bin/bash
# Drives the built program in a real X server with real key and mouse events and compares the
# data file it leaves behind with the expected one, byte for byte. The keys of the entries added
# in the run are time stamps: they must be 12 digits and are then compared as "@STAMP@".
#
#   run_e2e.sh <Velistra executable> <folder of start.dat and expected_*.dat> <scenario>
#
# Scenarios: "commands" (Cancella with Yes, two entries through Inserisci with the Insert key
# and "Conferma", Esci, Modifica discarded by the frame's close then confirmed, Esci),
# "frame_close" (Enter on Inserisci at start, one entry, Esci, main window closed by the frame),
# "no_proc" (frame_close's steps, with /proc hidden from the program and the program started by
# a relative path from another folder) and "no_program_folder" (/proc hidden and the program
# started through its file descriptor under a false name: it must say so and write nothing),
# and three ends by a signal, each of which must end the program with the normal save:
# "sigterm_editor" (frame_close's entry confirmed, a second one half typed, SIGTERM),
# "sighup_confirmation" (Cancella's question open, SIGHUP: nothing deleted) and "sigint_message"
# (the editor's "Ditta richiesta !" box open, SIGINT). "second_copy" starts a second copy on the
# same folder while the first one's window is minimised: it must say so, bring the first window
# back and active, and end having written nothing; the first then runs frame_close's steps.
# "after_crash" kills the first copy with SIGKILL, starts the program again (it must open), checks
# a third copy as second_copy does, and runs frame_close's steps.
# The two without /proc need mount namespaces (unshare); where there are none they are skipped
# (exit code 77). "lossy" runs frame_close's steps on a file with a column that names no field:
# one box at start-up, then the file as it was kept as Te02data.dat.orig. "named_pipe" runs them
# with a named pipe in the data file's place: a box at start-up and one at the end, no hang, the
# pipe left alone and the new entry in Te02data.dat.recovered.
set -u
exe=$1 data=$2 scenario=$3
steps=$scenario expected=$data/expected_$scenario.dat launch=plain start=start.dat
result=Te02data.dat box_at_start=0 box_at_end=0
case "$scenario" in
no_proc) steps=frame_close expected=$data/expected_frame_close.dat launch=no_proc ;;
no_program_folder) steps=none launch=no_proc_fd ;;
lossy)
    steps=frame_close expected=$data/expected_frame_close.dat start=start_lossy.dat box_at_start=1
    ;;
named_pipe) steps=frame_close start= result=Te02data.dat.recovered box_at_start=1 box_at_end=1 ;;
sigterm_editor | second_copy | after_crash) expected=$data/expected_frame_close.dat ;;
sighup_confirmation | sigint_message) expected=$data/start.dat ;;
esac

# Runs a command with an empty /proc mounted over the real one.
without_proc() {
    if [ "$(id -u)" -eq 0 ]; then
        unshare --mount sh -c 'mount -t tmpfs none /proc && exec "$@"' sh "$@"
    else
        unshare --user --map-root-user --mount sh -c 'mount -t tmpfs none /proc && exec "$@"' sh "$@"
    fi
}
if [ "$launch" != plain ] && ! without_proc test ! -e /proc/self/exe 2>/dev/null; then
    echo "SKIP: no mount namespace to hide /proc in"
    exit 77
fi

. "$(dirname "$0")/x_session.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$exe" "$work/Velistra"
if [ -n "$start" ]; then cp "$data/$start" "$work/Te02data.dat"; else mkfifo "$work/Te02data.dat"; fi

# A display of our own; the window manager gives the windows their frames, so that a frame can
# close them.
start_x_session 1280x1024

case "$launch" in
plain) (cd / && exec "$work/Velistra") >"$work/app.log" 2>&1 & ;;
no_proc)
    # From the folder above, as "./<folder>/Velistra".
    (cd "$work/.." && exec_path="./$(basename "$work")/Velistra" &&
        without_proc "$exec_path") >"$work/app.log" 2>&1 &
    ;;
no_proc_fd)
    # Through the file descriptor, so the start path is "/dev/fd/N", and argv[0] names nothing.
    (cd / && without_proc perl "$(dirname "$0")/exec_fd.pl" "$work/Velistra" no-such-program) \
        >"$work/app.log" 2>&1 &
    ;;
esac
app=$!
pids+=($app)

if [ "$scenario" = no_program_folder ]; then
    [ -e /Te02data.dat ] && root_file_before=1 || root_file_before=0
    # Named after argv[0], the only name the program has.
    box=$(wait_window '^No-such-program$' 20) || fail "no error box"
    xdotool search --onlyvisible --name 'VELISTRA - Rubrica' >/dev/null 2>&1 &&
        fail "the main window opened"
    xdotool windowactivate --sync "$box" 2>/dev/null
    wait_active "$box" || fail "the error box did not take the focus"
    xdotool key Return
    wait_ended "$app" || fail "the program did not end"
    wait "$app" && fail "the program ended with success"
    cmp -s "$data/start.dat" "$work/Te02data.dat" || fail "the data file was changed"
    [ "$root_file_before" = 0 ] && [ -e /Te02data.dat ] && fail "a data file was written in /"
    [ "$(LC_ALL=C ls "$work")" = "$(printf 'Te02data.dat\nVelistra\napp.log\nopenbox.log\nxvfb.log')" ] ||
        fail "files were written: $(LC_ALL=C ls "$work")"
    echo "PASS: $scenario"
    exit 0
fi

# Answers the error box of the program (its caption is the application's title).
answer_box() {
    local box
    box=$(wait_window '^Velistra$' 20) || fail "no box $1"
    xdotool windowactivate --sync "$box" 2>/dev/null
    wait_active "$box" || fail "the box $1 did not take the focus"
    xdotool key Return
    wait_window_gone '^Velistra$' || fail "the box $1 did not close"
}
[ "$box_at_start" = 1 ] && answer_box "at start-up"

# Waits for the main window and for it to take the keys.
wait_main() {
    main=$(wait_window 'VELISTRA - Rubrica' 20) || fail "$1"
    wait_active "$main" || fail "the main window did not take the focus"
}
wait_main "the main window did not appear"

EDITOR='^INSERIMENTO/MODIFICA NOMINATIVO$'
wait_editor_open() {
    editor=$(wait_window "$EDITOR") || fail "the editor did not open"
    wait_active "$editor" || fail "the editor did not take the focus"
}
wait_editor_closed() {
    wait_window_gone "$EDITOR" || fail "the editor did not close"
    wait_active "$main" || fail "the main window did not take the focus back"
}
# A confirmed change is in the journal before the program goes on: waits until the journal has
# grown past $1 bytes.
journal_size() { stat -c %s "$work/Te02data.dat.journal" 2>/dev/null || echo 0; }
journal_grown() { [ "$(journal_size)" -gt "$1" ]; }
wait_journal() { poll 100 journal_grown "$1" || fail "the change did not reach the journal"; }
keys() { xdotool key --delay 60 "$@"; }
typed() { xdotool type --delay 40 "$1"; }
tabs() { for _ in $(seq "$1"); do keys Tab; done; }

# The command buttons sit in the column at the right of the grid: centred 83 pixels from the
# window's right edge, "Inserisci" 122 pixels from the top, then every 32 pixels; "Esci" at 274.
eval "$(xdotool getwindowgeometry --shell "$main")"
button_x=$((WIDTH - 83))
click_button() { xdotool mousemove --window "$main" "$button_x" "$1" click 1; }
INSERISCI=122 MODIFICA=154 CANCELLA=186 ESCI=274

# Starts another copy on the same folder while the one with window $main runs minimised: the new
# copy must show one box saying so, and once it is answered bring that window back, active, and
# end with an error, having written nothing.
check_second_copy() {
    local before second box
    before=$(cd "$work" && LC_ALL=C ls -l --time-style=+%s.%N Te02data.dat*)
    xdotool windowminimize --sync "$main"
    (cd / && exec "$work/Velistra") >"$work/second.log" 2>&1 &
    second=$!
    pids+=($second)
    box=$(wait_window '^Velistra$' 20) || fail "the second copy showed no box"
    grep -q "è già aperta in un'altra copia del programma" "$work/second.log" ||
        fail "the second copy did not say why: $(cat "$work/second.log")"
    xdotool search --onlyvisible --name 'VELISTRA - Rubrica' 2>/dev/null | grep -qv "^$main\$" &&
        fail "the second copy opened a main window"
    xdotool windowactivate --sync "$box" 2>/dev/null
    wait_active "$box" || fail "the second copy's box did not take the focus"
    xdotool key Return
    wait_ended "$second" || fail "the second copy did not end"
    wait "$second" && fail "the second copy ended with success"
    wait_active "$main" || fail "the first copy's window was not brought to the front"
    xdotool search --onlyvisible --name 'VELISTRA - Rubrica' 2>/dev/null | grep -q "^$main\$" ||
        fail "the first copy's window is not shown"
    [ "$(cd "$work" && LC_ALL=C ls -l --time-style=+%s.%N Te02data.dat*)" = "$before" ] ||
        fail "the second copy wrote in the folder"
}

case "$steps" in
commands)
    # Cancella the current entry (the first), answering "&Yes" with Enter.
    before=$(journal_size)
    click_button $CANCELLA
    box=$(wait_window '^Confirm$') || fail "no confirmation box"
    wait_active "$box" || fail "the confirmation box did not take the focus"
    keys Return
    wait_journal "$before"
    wait_window_gone '^Confirm$' || fail "the confirmation box did not close"
    wait_active "$main" || fail "the main window did not take the focus back"

    # Two entries: the first confirmed by the Insert key, the second by "Conferma".
    click_button $INSERISCI
    wait_editor_open
    typed "gamma snc"; keys Tab; typed "magazzino"; keys Tab; typed "bruno"; keys Tab
    before=$(journal_size)
    typed "02 55"; keys Insert
    wait_journal "$before"
    typed "delta"; keys Tab; typed "uffici"; keys Tab; typed "neri"
    tabs 7; typed "Neri@Delta.IT"
    before=$(journal_size)
    tabs 7; keys space          # "Conferma"
    wait_journal "$before"
    tabs 17; keys space         # "Esci" discards the new empty entry
    wait_editor_closed

    # Modifica, closed through the frame: the change is discarded.
    click_button $MODIFICA
    wait_editor_open
    keys End; typed " zzz"
    keys alt+F4
    wait_editor_closed

    # Modifica, confirmed by the Insert key from the first telephone field.
    click_button $MODIFICA
    wait_editor_open
    keys End; typed " bis"; tabs 3; keys End; typed " 011 9"; keys Insert
    wait_editor_closed

    click_button $ESCI
    ;;
after_crash)
    kill -KILL "$app"
    wait "$app" 2>/dev/null
    # The crashed copy's window goes with its connection (the new one may get the same id).
    wait_window_gone 'VELISTRA - Rubrica' || fail "the crashed copy's window stayed"
    (cd / && exec "$work/Velistra") >>"$work/app.log" 2>&1 &
    app=$!
    pids+=($app)
    wait_main "the program did not start again after a crash"
    ;&
second_copy)
    check_second_copy
    ;&
frame_close)
    # The focus starts on "Inserisci": Enter opens the editor.
    keys Return
    wait_editor_open
    typed "epsilon"; keys Tab; typed "portineria"; keys Tab; typed "bianchi"; keys Tab
    before=$(journal_size)
    typed "0123"; keys Insert
    wait_journal "$before"
    tabs 17; keys space
    wait_editor_closed
    xdotool windowactivate --sync "$main" 2>/dev/null
    keys alt+F4
    ;;
sigterm_editor)
    keys Return
    wait_editor_open
    typed "epsilon"; keys Tab; typed "portineria"; keys Tab; typed "bianchi"; keys Tab
    before=$(journal_size)
    typed "0123"; keys Insert
    wait_journal "$before"
    typed "zeta"; keys Tab; typed "half"
    kill -TERM "$app"
    ;;
sighup_confirmation)
    click_button $CANCELLA
    wait_window '^Confirm$' >/dev/null || fail "no confirmation box"
    kill -HUP "$app"
    ;;
sigint_message)
    keys Return
    wait_editor_open
    tabs 3; keys Insert     # from the first telephone field, with nothing typed
    wait_window '^Velistra$' >/dev/null || fail "no message box"
    kill -INT "$app"
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac

[ "$box_at_end" = 1 ] && answer_box "at the end"
wait_ended "$app" || fail "the program did not end"
wait "$app" || fail "the program ended with an error"
if [ -n "$start" ] && [ "$start" != start.dat ]; then
    cmp -s "$data/$start" "$work/Te02data.dat.orig" || fail "the original was not kept as .orig"
fi
if [ -z "$start" ]; then
    [ -p "$work/Te02data.dat" ] || fail "the named pipe was replaced"
fi

# New keys are 12-digit stamps: where the expected file says "@STAMP@", any 12 digits match.
# Then everything is compared byte for byte.
LC_ALL=C awk 'NR == FNR { want[FNR] = $0; next }
    {
        line = $0; w = want[FNR]; p = index(w, "@STAMP@")
        if (p && substr(line, 1, p - 1) == substr(w, 1, p - 1) &&
            substr(line, p + 12) == substr(w, p + 7) && substr(line, p, 12) ~ /^[0-9]+$/ &&
            length(substr(line, p, 12)) == 12)
            line = w
        print line
    }' "$expected" "$work/$result" >"$work/actual.dat"
if ! cmp "$work/actual.dat" "$expected"; then
    echo "--- expected"; cat -A "$expected"
    echo "--- actual"; cat -A "$work/actual.dat"
    echo "--- program output"; cat "$work/app.log"
    fail "the data file differs"
fi
echo "PASS: $scenario"
