#!/bin/sh
# The CPU cost of reading a new CHD back (codec option verify=1, the default) over not reading it (verify=0), on
# the generated CD of run-benchmark.sh and its data track's ISO 9660 image as a DVD input, for the best mode and
# the chdman, ps2 and fpga targets. Each create runs RUNS times, verify=0 and verify=1 in alternation, and the
# lowest CPU seconds (user + system) of each count, which keeps a busy machine's noise out of the difference.
# Usage: bench/engine/run-verify-benchmark.sh [build folder] [work folder] [megabytes] [runs]
set -eu
BUILD=${1:-build}
WORK=${2:-/tmp/tessaly-verify-bench}
MB=${3:-40}
RUNS=${4:-3}
BENCH="$BUILD/bin/engine_bench"
[ -x "$BENCH" ] || { echo "build engine_bench first: cmake --build $BUILD --target engine_bench" >&2; exit 1; }
CHOICES="best chdman ps2 fpga"

# create <input> <codec> <name>: the CPU seconds of one create into $WORK/out/<name>.chd
create() {
    out="$WORK/out/$3.chd"
    rm -f "$out"
    /usr/bin/time -f "%U %S" -o "$WORK/$3.time" "$BENCH" compress "$1" "$out" "$2" >"$WORK/$3.out" 2>&1 || {
        echo "$3 failed:" >&2; cat "$WORK/$3.out" >&2; exit 1; }
    awk '{ printf "%.2f", $1 + $2 }' "$WORK/$3.time"
}
lower() { awk "BEGIN { print ($2 < $1) ? $2 : $1 }"; }

. "$(dirname "$0")/bench-discs.sh"

FORMAT='%-5s %-8s %12s %12s %9s\n'
echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg); lowest of $RUNS runs"
printf "$FORMAT" "disc" "codec" "verify=0 C" "verify=1 C" "extra"
for input in "$WORK/src/bench.cue" "$WORK/src/data.iso"; do
    kind=${input##*.}
    for choice in $CHOICES; do
        off=9e9
        on=9e9
        run=0
        while [ "$run" -lt "$RUNS" ]; do
            cpu=$(create "$input" "$choice;verify=0" "$kind-$choice-0")
            off=$(lower "$off" "$cpu")
            cpu=$(create "$input" "$choice;verify=1" "$kind-$choice-1")
            on=$(lower "$on" "$cpu")
            run=$((run + 1))
        done
        grep -q "^Verified: data matches the source" "$WORK/$kind-$choice-1.out" || {
            echo "$kind $choice: verify=1 did not read the CHD back" >&2; exit 1; }
        ! grep -q "^Verified" "$WORK/$kind-$choice-0.out" || {
            echo "$kind $choice: verify=0 read the CHD back" >&2; exit 1; }
        printf "$FORMAT" "$kind" "$choice" "$off" "$on" "$(awk "BEGIN { printf \"%+.1f %%\", 100 * ($on - $off) / $off }")"
    done
done
