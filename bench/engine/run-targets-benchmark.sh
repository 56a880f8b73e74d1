#!/bin/sh
# Targets on one generated disc (the CD of run-benchmark.sh, and its data track's ISO
# 9660 image as a DVD input). For every target: the CHD's size and its share of the logical size, the CPU
# seconds to create it (without reading back), and its decode speed (Hash of every track: decoding plus SHA-1),
# in MB of logical data per CPU second and per wall second, and that decoding's CPU as a share of the create's
# (about what the read-back check adds; run-verify-benchmark.sh measures the check itself).
# Usage: bench/engine/run-targets-benchmark.sh [build folder] [work folder] [megabytes]
set -eu
BUILD=${1:-build}
WORK=${2:-/tmp/tessaly-targets-bench}
MB=${3:-150}
BENCH="$BUILD/bin/engine_bench"
[ -x "$BENCH" ] || { echo "build engine_bench first: cmake --build $BUILD --target engine_bench" >&2; exit 1; }
TARGETS="pc chdman psp ps2 ps2-android fpga no-zstd"

measure() { # name command...: "wall user system" into $WORK/<name>.time
    name=$1; shift
    /usr/bin/time -f "%e %U %S" -o "$WORK/$name.time" "$@" >"$WORK/$name.out" 2>&1 || {
        echo "$name failed:" >&2; cat "$WORK/$name.out" >&2; exit 1; }
}
wall() { awk '{ print $1 }' "$WORK/$1.time"; }
cpu() { awk '{ printf "%.2f", $2 + $3 }' "$WORK/$1.time"; }
logical() { "$BENCH" read "$1" | awk -F': *' '/^Logical size/ { gsub(/[^0-9]/, "", $2); print $2 }'; }
per() { awk "BEGIN { if ($2 > 0) printf \"%.1f\", $1 / 1e6 / $2; else printf \"-\" }"; }

. "$(dirname "$0")/bench-discs.sh"

FORMAT='%-12s %-8s %-22s %8s %12s %7s %9s %11s %11s %8s\n'
echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf "$FORMAT" "target" "media" "codecs" "hunk" "size" "size %" "create C" "decode MB/C" "decode MB/s" "check %"
for input in "$WORK/src/bench.cue" "$WORK/src/data.iso"; do
    kind=${input##*.}
    for target in $TARGETS; do
        out="$WORK/out/$kind-$target.chd"
        measure "c-$kind-$target" "$BENCH" compress "$input" "$out" "$target;verify=0"
        measure "d-$kind-$target" "$BENCH" hash "$out" sha1
        bytes=$(logical "$out")
        info=$("$BENCH" read "$out")
        media=$(echo "$info" | awk -F': *' '/^Media/ { split($2, a, " "); print a[1] }')
        codecs=$(echo "$info" | awk -F': *' '/^Codecs/ { gsub(/ /, "", $2); print $2 }')
        hunk=$(echo "$info" | awk -F': *' '/^Hunk size/ { gsub(/[^0-9]/, "", $2); print $2 }')
        size=$(stat -c %s "$out")
        printf "$FORMAT" "$target" "$media" "$codecs" "$hunk" "$size" "$(awk "BEGIN { printf \"%.1f\", 100 * $size / $bytes }")" \
            "$(cpu "c-$kind-$target")" "$(per "$bytes" "$(cpu "d-$kind-$target")")" "$(per "$bytes" "$(wall "d-$kind-$target")")" \
            "$(awk "BEGIN { printf \"%.1f\", 100 * $(cpu "d-$kind-$target") / $(cpu "c-$kind-$target") }")"
    done
done

