#!/bin/bash
# Kills the real program with SIGKILL at random moments and checks that nothing the user
# confirmed is lost: right after a confirmed entry or deletion, while a confirmation is being
# written to the journal, and while the data file is being saved. After every kill the data file
# must be exactly the last saved one or a whole new one; at the end a normal run must save every
# confirmed entry, with the number of entries the confirmed changes give.
#
#   crash_e2e.sh <Velistra executable> <runs> [seed]
set -u
exe=$1 runs=$2 seed=${3:-$RANDOM}
RANDOM=$seed
echo "crash test: $runs runs, seed $seed"

. "$(dirname "$0")/x_session.sh"
app=
# The program of the current run is not among the session's processes: it is killed outright.
trap '[ -n "$app" ] && kill -9 "$app" 2>/dev/null; end_session' EXIT
fail() { echo "FAIL (seed $seed): $*" >&2; [ -n "${KEEP_SHOT:-}" ] && import -window root "$KEEP_SHOT" 2>/dev/null; [ -f "$work/app.log" ] && tail -5 "$work/app.log" >&2; exit 1; }

cp "$exe" "$work/Velistra"
header=$'ditta\treparto\tnome\tcellulare1\tcellulare2\ttelefono1\ttelefono2\tfax1\tfax2\tlocalita\tprovincia\te_mail\tam_daore\tam_aore\tpm_daore\tpm_aore\tNumScad\r'
# Entries that sort first, so that "Cancella" on the first row never takes an entry of the test.
{
    echo "$header"
    for i in $(seq 10 59); do
        printf 'AA%s\tREP\tNOME\t\t\t\t\t\t\t\t\t\t\t\t\t\t2401011200%s\r\n' "$i" "$i"
    done
} >"$work/Te02data.dat"
saved=$work/saved.dat
cp "$work/Te02data.dat" "$saved"
count=50     # entries after every confirmed change
uncertain=0  # changes in flight at a kill: each may or may not have been confirmed
confirmed=() # companies entered and confirmed

start_x_session 1280x1024

keys() { xdotool key --delay 40 "$@"; }
typed() { xdotool type --delay 25 "$1"; }
journal_size() { stat -c %s "$work/Te02data.dat.journal" 2>/dev/null || echo 0; }
# Waits until the journal has grown past $1: the change is then confirmed.
wait_journal() {
    for _ in $(seq 100); do [ "$(journal_size)" -gt "$1" ] && return 0; sleep 0.05; done
    fail "the change did not reach the journal"
}
editor_window() { xdotool search --onlyvisible --name '^INSERIMENTO/MODIFICA NOMINATIVO$' 2>/dev/null; }

start_program() {
    (cd / && exec "$work/Velistra") >"$work/app.log" 2>&1 &
    app=$!
    # A box first when changes of a killed run are recovered.
    for _ in $(seq 200); do
        box=$(xdotool search --onlyvisible --name '^Velistra$' 2>/dev/null)
        if [ -n "$box" ]; then
            box=${box%%$'\n'*}
            xdotool windowactivate --sync "$box" 2>/dev/null
            wait_active "$box" && keys Return
            wait_window_gone '^Velistra$'
            continue
        fi
        main=$(xdotool search --onlyvisible --name 'VELISTRA - Rubrica' 2>/dev/null) && break
        sleep 0.1
    done
    [ -n "${main:-}" ] || fail "the main window did not appear"
    main=${main%%$'\n'*}
    wait_active "$main" || fail "the main window did not take the focus"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    button_x=$((WIDTH - 83))
}
click_button() { xdotool mousemove --window "$main" "$button_x" "$1" click 1; }
INSERISCI=122 CANCELLA=186 ESCI=274

# After a kill: the data file is the last saved one, or a whole new file with every entry the
# confirmed changes give.
check_file_whole() {
    if cmp -s "$work/Te02data.dat" "$saved"; then return; fi
    local lines bad
    lines=$(grep -c $'\r$' "$work/Te02data.dat")
    bad=$(awk -F'\t' 'NF != 17' "$work/Te02data.dat" | wc -l)
    [ "$(head -n 1 "$work/Te02data.dat")" = "$header" ] || fail "the new data file has no header"
    [ "$bad" = 0 ] || fail "the new data file has $bad broken lines"
    [ "$(tail -c 2 "$work/Te02data.dat" | od -An -c | tr -d ' ')" = '\r\n' ] ||
        fail "the new data file is cut short"
    for c in "${confirmed[@]}"; do
        grep -q "^$c"$'\t' "$work/Te02data.dat" || fail "the new data file lost $c"
    done
    local got=$((lines - 1))
    [ $((got - count)) -le "$uncertain" ] && [ $((count - got)) -le "$uncertain" ] ||
        fail "the new data file has $got entries, expected $count (±$uncertain)"
    cp "$work/Te02data.dat" "$saved"
}

for run in $(seq "$runs"); do
    start_program
    inserts=$((1 + RANDOM % 3))
    mode=$((RANDOM % 3))
    click_button $INSERISCI
    editor=$(wait_window '^INSERIMENTO/MODIFICA NOMINATIVO$') || fail "the editor did not open"
    wait_active "$editor" || fail "the editor did not take the focus"
    for k in $(seq "$inserts"); do
        name="ZZ${run}X${k}"
        typed "$name"; keys Tab; typed "rep"; keys Tab; typed "nome"; keys Tab; typed "02 55"
        before=$(journal_size)
        keys Insert
        if [ "$mode" = 1 ] && [ "$k" = "$inserts" ]; then
            # Killed while the confirmation is being written.
            sleep "0.0$((RANDOM % 4))"
            kill -9 "$app"
            wait "$app" 2>/dev/null
            uncertain=$((uncertain + 1))
            break
        fi
        wait_journal "$before"
        confirmed+=("$name")
        count=$((count + 1))
    done
    if [ "$mode" != 1 ]; then
        keys Escape 2>/dev/null
        for _ in $(seq 50); do [ -z "$(editor_window)" ] && break; sleep 0.1; done
        [ -z "$(editor_window)" ] || { xdotool key --delay 40 alt+F4; sleep 0.5; }
        # Cancella the first row, confirmed with Enter.
        before=$(journal_size)
        click_button $CANCELLA
        box=$(wait_window '^Confirm$') || fail "no confirmation box"
        wait_active "$box" || fail "the confirmation box did not take the focus"
        keys Return
        wait_journal "$before"
        count=$((count - 1))
        if [ "$mode" = 0 ]; then
            sleep "0.$((RANDOM % 3))"
            kill -9 "$app"
        else
            # Killed while it saves, or just before, or just after.
            sleep 0.3
            click_button $ESCI
            sleep "0.$((RANDOM % 4))$((RANDOM % 10))"
            kill -9 "$app" 2>/dev/null
        fi
        wait "$app" 2>/dev/null
    fi
    app=
    echo "run $run: mode $mode, $inserts entries, $count entries expected (±$uncertain)"
    check_file_whole
done

# A last run that ends normally saves everything recovered.
start_program
click_button $ESCI
wait_ended "$app" || fail "the program did not end"
app=
check_file_whole
cmp -s "$work/Te02data.dat" "$saved" || fail "the last save is not a whole file"
got=$(($(grep -c $'\r$' "$work/Te02data.dat") - 1))
[ $((got - count)) -le "$uncertain" ] && [ $((count - got)) -le "$uncertain" ] ||
    fail "the data file has $got entries, expected $count (±$uncertain)"
leftovers=$(cd "$work" && ls | grep -E '\.journal|\.tmp-|\.non-applicato|\.conflitto' || true)
[ -z "$leftovers" ] || fail "left behind: $leftovers"
echo "PASS: ${#confirmed[@]} confirmed entries kept through $runs kills"
