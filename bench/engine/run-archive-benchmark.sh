#!/bin/sh
# Creating a CHD from a disc kept in an archive against creating it from the unpacked files, side by side in
# one run: the same generated mixed-mode CD as run-benchmark.sh, as a CUE with its BINs, as a deflated .zip
# (read straight from the archive), as a .7z as 7-Zip stores it (the sheet after its tracks: unpacked first)
# and as a .7z whose sheet comes first (read straight, in one pass). Each is run twice, alternating, and the
# run with fewer CPU seconds is kept.
# Usage: bench/engine/run-archive-benchmark.sh [build folder] [work folder] [megabytes] [codec]
#        BASELINE=/path/to/other/engine_bench adds that build's zip and 7z rows, for a before/after.
# Prints wall and CPU (user + system) seconds, the overhead over the unpacked files, peak memory and the most
# extra disk used at once (the temporary folder of unpacked members, sampled every 0.1 s).
set -eu
BUILD=${1:-build}
WORK=${2:-/tmp/tessaly-archive-bench}
MB=${3:-200}
CODEC=${4:-chdman}
BENCH="$BUILD/bin/engine_bench"
[ -x "$BENCH" ] || { echo "build engine_bench first: cmake --build $BUILD --target engine_bench" >&2; exit 1; }
for tool in zip 7z xorriso; do
    command -v $tool >/dev/null || { echo "$tool is missing (see scripts/install-deps)" >&2; exit 1; }
done

rm -rf "$WORK"
mkdir -p "$WORK/src"
echo "Generating a ${MB} MB CD image in $WORK/src ..."
find /usr/share/doc /usr/share/man -type f -size -4M -readable 2>/dev/null | sort | head -n 20000 |
    awk '$0 !~ /[=\\]/ { print $0 "=" $0 }' >"$WORK/files.txt"
xorriso -as mkisofs -quiet -graft-points -o "$WORK/data.iso" -path-list "$WORK/files.txt" >/dev/null 2>&1
"$BENCH" generate "$WORK/src" "$MB" "$WORK/data.iso"
rm -f "$WORK/data.iso"
(cd "$WORK/src" && zip -q ../bench.zip ./* && 7z a -bd -y ../bench.7z ./* >/dev/null &&
    cp bench.cue "0 bench.cue" && 7z a -bd -y ../first.7z "0 bench.cue" ./bench\ \(* >/dev/null && rm "0 bench.cue")

# run <name> <input> [engine_bench]: one create into a fresh folder; "wall user system peak-KB extra-bytes"
# appended to $WORK/<name>.times
run() {
    rm -rf "$WORK/out-$1" && mkdir -p "$WORK/out-$1"
    /usr/bin/time -f "%e %U %S %M" -o "$WORK/$1.time" "${3:-$BENCH}" compress "$2" "$WORK/out-$1" "$CODEC" \
        >"$WORK/$1.out" 2>&1 &
    pid=$!
    extra=0
    while kill -0 $pid 2>/dev/null; do
        now=$(du -sb "$WORK/out-$1"/.tessaly-unpack-* 2>/dev/null | awk '{ s += $1 } END { print s + 0 }')
        [ "$now" -gt "$extra" ] && extra=$now
        sleep 0.1
    done
    wait $pid || { echo "$1 failed:" >&2; cat "$WORK/$1.out" >&2; exit 1; }
    echo "$(cat "$WORK/$1.time") $extra" >>"$WORK/$1.times"
}
for round in 1 2; do
    run files "$WORK/src/bench.cue"
    run zip "$WORK/bench.zip"
    run 7z "$WORK/bench.7z"
    run 7z-first "$WORK/first.7z"
    if [ -n "${BASELINE:-}" ]; then
        run zip-baseline "$WORK/bench.zip" "$BASELINE"
        run 7z-first-baseline "$WORK/first.7z" "$BASELINE"
    fi
done
# best <name> <field>: from the round with fewer CPU seconds
best() { awk '{ cpu = $2 + $3; if (NR == 1 || cpu < min) { min = cpu; line = $0 } } END { print line }' "$WORK/$1.times" |
    cut -d' ' -f"$2"; }
cpu() { awk "BEGIN { print $(best "$1" 2) + $(best "$1" 3) }"; }
most() { awk '{ if ($5 > m) m = $5 } END { printf "%.1f", m / 1e6 }' "$WORK/$1.times"; }

echo
echo "Image: $(du -sb "$WORK/src" | cut -f1) bytes; zip $(stat -c %s "$WORK/bench.zip"), 7z $(stat -c %s "$WORK/bench.7z");" \
    "codec $CODEC; $(nproc) cores"
printf '%-30s %8s %8s %8s %8s %8s %9s\n' "Input" "wall s" "CPU s" "wall +%" "CPU +%" "peak MB" "extra MB"
for name in files zip 7z 7z-first ${BASELINE:+zip-baseline 7z-first-baseline}; do
    case $name in
    zip) label="zip (read straight)" ;;
    7z) label="7z, sheet last (unpacked)" ;;
    7z-first) label="7z, sheet first (straight)" ;;
    *-baseline) label="${name%-baseline} (BASELINE)" ;;
    *) label=$name ;;
    esac
    printf '%-30s %8s %8s %8s %8s %8s %9s\n' "$label" "$(best $name 1)" "$(cpu $name)" \
        "$(awk "BEGIN { printf \"%.1f\", 100 * ($(best $name 1) / $(best files 1) - 1) }")" \
        "$(awk "BEGIN { printf \"%.1f\", 100 * ($(cpu $name) / $(cpu files) - 1) }")" \
        "$(( $(best $name 4) / 1024 ))" "$(most $name)"
done
for name in zip 7z 7z-first ${BASELINE:+zip-baseline 7z-first-baseline}; do
    chd=$(ls "$WORK/out-$name"/*.chd)
    cmp -s "$WORK/out-files/bench.chd" "$chd" && echo "$name: CHD identical to the files' CHD" ||
        echo "$name: CHD DIFFERS from the files' CHD"
done
