#!/bin/bash
# End-to-end figures of the real program with a generated directory, each beside its limit
# measured in the same run, as a user meets them: fresh processes, fresh memory.
#
#   bench/e2e_bench.sh [-n ENTRIES] [-r REPEATS] [BUILD_DIR]
#
# BUILD_DIR (default build-bench) must hold a Release build with VELISTRA_BENCH=ON:
# app/Velistra, bench/generator/velistra-gen, bench/velistra-limit, bench/velistra-e2e-probe.
# Each repetition starts, in turn, the program on a copy of the generated data file, the limit
# program on another copy, and the limit program without a file (an empty Qt window); every
# figure is the median over the repetitions:
#   start  exec -> main window mapped and answering   limit: empty window + read + memchr + sort
#   close  close request -> process gone, file saved  limit: write + fsync + rename
#   memory peak resident set                          limit: file size + the empty window's peak
# After each close the data file must be byte for byte the generated one (nothing was changed)
# and no temporary file may be left beside it. Runs its own Xvfb, without a window manager.
set -eu
entries=1000000 repeats=5
while getopts n:r: opt; do
    case $opt in
    n) entries=$OPTARG ;;
    r) repeats=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build=$(cd "${1:-build-bench}" && pwd)
probe=$build/bench/velistra-e2e-probe limit=$build/bench/velistra-limit
for f in "$build/app/Velistra" "$build/bench/generator/velistra-gen" "$probe" "$limit"; do
    [ -x "$f" ] || { echo "missing $f (build with -DVELISTRA_BENCH=ON)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

for n in $(seq 71 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
unset QT_QPA_PLATFORM

"$build/bench/generator/velistra-gen" "$entries" "$work/generated.dat"
size=$(stat -c %s "$work/generated.dat")
mkdir "$work/app" "$work/limit"
cp "$build/app/Velistra" "$work/app/Velistra"
echo "entries=$entries file_bytes=$size repeats=$repeats load: $(cut -d' ' -f1-3 /proc/loadavg)"

field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
check_saved() {  # folder file
    cmp -s "$1/$2" "$work/generated.dat" || { echo "FAIL: $1/$2 differs after close" >&2; exit 1; }
    if compgen -G "$1/$2.tmp*" >/dev/null; then echo "FAIL: temporary file left" >&2; exit 1; fi
}

: >"$work/app.txt"; : >"$work/limit.txt"; : >"$work/empty.txt"
for r in $(seq "$repeats"); do
    cp "$work/generated.dat" "$work/app/Te02data.dat"
    line=$("$probe" "$work/app/Velistra")
    check_saved "$work/app" Te02data.dat
    echo "$line" >>"$work/app.txt"
    cp "$work/generated.dat" "$work/limit/limit.dat"
    line2=$("$probe" "$limit" "$work/limit/limit.dat")
    check_saved "$work/limit" limit.dat
    echo "$line2" >>"$work/limit.txt"
    line3=$("$probe" "$limit")
    echo "$line3" >>"$work/empty.txt"
    echo "run $r: program [$line] limit [$line2] empty [$line3]"
done
med() { while read -r l; do field "$1" "$l"; done <"$work/$2.txt" | median; }

app_start=$(med ready_ms app) lim_start=$(med ready_ms limit)
app_close=$(med close_ms app) lim_close=$(med close_ms limit)
app_rss=$(med maxrss_kb app) empty_rss=$(med maxrss_kb empty)
lim_rss=$(awk -v e="$empty_rss" -v s="$size" 'BEGIN {print e + s / 1024}')
echo
printf '%-34s %12s %12s %7s %s\n' figure program limit ratio goal
row() { awk -v n="$1" -v a="$2" -v l="$3" -v u="$4" -v g="$5" \
    'BEGIN {printf "%-34s %10.1f%s %10.1f%s %7.2f %s\n", n, a, u, l, u, a / l, g}'; }
row "start -> main window visible" "$app_start" "$lim_start" ms "<= 2.5"
row "close -> process gone, file saved" "$app_close" "$lim_close" ms "<= 2.5"
row "peak memory (limit: file + window)" "$(awk -v k="$app_rss" 'BEGIN {print k / 1024}')" \
    "$(awk -v k="$lim_rss" 'BEGIN {print k / 1024}')" MB "-"
awk -v k="$app_rss" -v s="$size" \
    'BEGIN {printf "%-34s %10.1fMB %10.1fMB %7.2f %s\n", "peak memory / file", k / 1024, s / 1048576, k * 1024 / s, "<= 1.5"}'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
