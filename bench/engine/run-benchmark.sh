#!/bin/sh
# Engine benchmark against chdman on a generated mixed-mode CD: a data track holding an ISO 9660 image of
# system files (binaries, text, compressed files, like a game's mix), then five audio tracks with pregaps.
# Usage: bench/engine/run-benchmark.sh [build folder] [work folder] [megabytes]
# Prints wall times, their ratios to chdman's, output sizes and peak memory (from /usr/bin/time -v's counter).
set -eu
BUILD=${1:-build}
WORK=${2:-/tmp/tessaly-bench}
MB=${3:-300}
BENCH="$BUILD/bin/engine_bench"
[ -x "$BENCH" ] || { echo "build engine_bench first: cmake --build $BUILD --target engine_bench" >&2; exit 1; }
command -v chdman >/dev/null || { echo "chdman is missing (package mame-tools)" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK/src"
echo "Generating a ${MB} MB CD image in $WORK/src ..."
# Every second file of two system folders, in path order, up to the data track's share (60 %).
pick() {
    find "$1" -type f -size -16M -readable -printf '%s %p\n' 2>/dev/null | sort -k2 |
        awk -v limit="$2" 'NR % 2 == 0 && NF == 2 && $2 !~ /[=\\]/ { total += $1; print $2 "=" $2; if (total > limit) exit }'
}
HALF=$((MB * 300000))
{ pick /usr/share "$HALF"; pick /usr/lib "$HALF"; } >"$WORK/files.txt"
xorriso -as mkisofs -quiet -graft-points -o "$WORK/data.iso" -path-list "$WORK/files.txt" >/dev/null 2>&1
"$BENCH" generate "$WORK/src" "$MB" "$WORK/data.iso"
rm -f "$WORK/data.iso"
CUE="$WORK/src/bench.cue"

# measure <name> <command...>: wall seconds and peak KB into $WORK/<name>.time, output into $WORK/<name>.out
measure() {
    name=$1; shift
    /usr/bin/time -f "%e %M" -o "$WORK/$name.time" "$@" >"$WORK/$name.out" 2>&1 || {
        echo "$name failed:" >&2; cat "$WORK/$name.out" >&2; exit 1; }
}
secs() { cut -d' ' -f1 "$WORK/$1.time"; }
peak() { echo $(( $(cut -d' ' -f2 "$WORK/$1.time") / 1024 )); }
inner() { sed -n 's/^elapsed_ms //p' "$WORK/$1.out"; }
size() { stat -c %s "$1"; }

mkdir -p "$WORK/ref" "$WORK/c-chdman" "$WORK/c-best" "$WORK/c-auto" "$WORK/x-ref" "$WORK/x-ours"
measure ref-create chdman createcd -i "$CUE" -o "$WORK/ref/bench.chd"
REF="$WORK/ref/bench.chd"
measure ours-chdman "$BENCH" compress "$CUE" "$WORK/c-chdman" chdman
measure ours-best "$BENCH" compress "$CUE" "$WORK/c-best" best
measure ours-auto "$BENCH" compress "$CUE" "$WORK/c-auto" auto
measure ref-info chdman info -i "$REF"
measure ours-read "$BENCH" read "$REF"
measure ref-extract chdman extractcd -i "$REF" -o "$WORK/x-ref/bench.cue"
measure ref-sha1sum sha1sum "$WORK/x-ref/bench.bin"
measure ours-extract "$BENCH" extract "$REF" "$WORK/x-ours" 0
measure ours-hash "$BENCH" hash "$REF" sha1

cmp -s "$WORK/x-ref/bench.bin" "$WORK/x-ours/bench.bin" && cmp -s "$WORK/x-ref/bench.cue" "$WORK/x-ours/bench.cue" \
    && SAME="identical" || SAME="DIFFERENT"
REFEXTRACT=$(awk "BEGIN { print $(secs ref-extract) + $(secs ref-sha1sum) }")
REFSIZE=$(size "$REF")

echo
echo "Image: $(du -sb "$WORK/src" | cut -f1) bytes of BIN files; $(nproc) cores"
echo
printf '%-34s %9s %9s %8s %14s %8s %9s\n' "Operation" "seconds" "chdman s" "ratio" "size" "x chdman" "peak MB"
row() { # label ours-seconds chdman-seconds size ref-size peak
    ratio=$(awk "BEGIN { printf \"%.3f\", $2 / $3 }")
    if [ -n "$4" ]; then srat=$(awk "BEGIN { printf \"%.4f\", $4 / $5 }"); else srat=""; fi
    printf '%-34s %9s %9s %8s %14s %8s %9s\n' "$1" "$2" "$3" "$ratio" "$4" "$srat" "$6"
}
printf '%-34s %9s %9s %8s %14s %8s %9s\n' "chdman createcd" "$(secs ref-create)" "" "" "$REFSIZE" "" "$(peak ref-create)"
for mode in chdman best auto; do
    row "create, codec=$mode" "$(secs ours-$mode)" "$(secs ref-create)" "$(size "$WORK/c-$mode/bench.chd")" \
        "$REFSIZE" "$(peak ours-$mode)"
done
row "read (process) vs chdman info" "$(secs ours-read)" "$(secs ref-info)" "" "" "$(peak ours-read)"
echo "  read inside the engine: $(inner ours-read) ms"
row "extract (one BIN) vs extractcd" "$(secs ours-extract)" "$(secs ref-extract)" "" "" "$(peak ours-extract)"
echo "  output vs chdman's: $SAME; chdman extractcd peak $(peak ref-extract) MB"
row "hash sha1 vs extractcd+sha1sum" "$(secs ours-hash)" "$REFEXTRACT" "" "" "$(peak ours-hash)"
echo
for mode in chdman best auto; do
    echo "codec=$mode:"; sed -n '/Hunks  Percent/,$p' "$WORK/ours-$mode.out"
done
echo "chdman createcd:"; chdman info -v -i "$REF" | sed -n '/Hunks  Percent/,$p'
