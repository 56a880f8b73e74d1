#!/bin/sh
# Engine benchmark against chdman on generated mixed-mode CDs: a data track holding an ISO 9660 image of
# system files (binaries, text, compressed files, like a game's mix), then five audio tracks with pregaps.
# Usage: bench/engine/run-benchmark.sh [build folder] [work folder] [megabytes ...]
#   BASELINE=/path/to/engine_bench adds the rows of another engine build (e.g. main before a change).
# For every operation it prints wall and CPU seconds (user + system, which stay meaningful on a busy machine),
# their ratios to chdman's, output sizes and peak memory (from /usr/bin/time).
set -eu
BUILD=${1:-build}
WORK=${2:-/tmp/tessaly-bench}
shift 2 2>/dev/null || shift $#
SIZES=${*:-300 700}
BENCH="$BUILD/bin/engine_bench"
BASELINE=${BASELINE:-}
[ -x "$BENCH" ] || { echo "build engine_bench first: cmake --build $BUILD --target engine_bench" >&2; exit 1; }
command -v chdman >/dev/null || { echo "chdman is missing (package mame-tools)" >&2; exit 1; }
[ -z "$BASELINE" ] || [ -x "$BASELINE" ] || { echo "BASELINE is not an executable: $BASELINE" >&2; exit 1; }

# Every second file of two system folders, in path order, up to the data track's share (60 %).
pick() {
    find "$1" -type f -size -16M -readable -printf '%s %p\n' 2>/dev/null | sort -k2 |
        awk -v limit="$2" 'NR % 2 == 0 && NF == 2 && $2 !~ /[=\\]/ { total += $1; print $2 "=" $2; if (total > limit) exit }'
}

generate() { # folder megabytes
    mkdir -p "$1/src"
    half=$(($2 * 300000))
    { pick /usr/share "$half"; pick /usr/lib "$half"; } >"$1/files.txt"
    xorriso -as mkisofs -quiet -graft-points -o "$1/data.iso" -path-list "$1/files.txt" >/dev/null 2>&1
    "$BENCH" generate "$1/src" "$2" "$1/data.iso"
    rm -f "$1/data.iso"
}

# measure <name> <command...>: "wall user system peakKB" into $DIR/<name>.time, output into $DIR/<name>.out
measure() {
    name=$1; shift
    /usr/bin/time -f "%e %U %S %M" -o "$DIR/$name.time" "$@" >"$DIR/$name.out" 2>&1 || {
        echo "$name failed:" >&2; cat "$DIR/$name.out" >&2; exit 1; }
}
wall() { awk '{ print $1 }' "$DIR/$1.time"; }
cpu() { awk '{ printf "%.2f", $2 + $3 }' "$DIR/$1.time"; }
peak() { awk '{ printf "%.0f", $4 / 1024 }' "$DIR/$1.time"; }
size() { stat -c %s "$1"; }
sum() { awk "BEGIN { printf \"%.2f\", $1 + $2 }"; }
max() { awk "BEGIN { print ($1 > $2) ? $1 : $2 }"; }
ratio() { awk "BEGIN { if ($2 > 0) printf \"%.3f\", $1 / $2; else printf \"-\" }"; }

FORMAT='%-32s %8s %8s %9s %9s %7s %7s %12s %8s %6s\n'
row() { # label wall cpu ref-wall ref-cpu size ref-size peak
    srat=""
    [ -z "$6" ] || srat=$(awk "BEGIN { printf \"%.4f\", $6 / $7 }")
    printf "$FORMAT" "$1" "$2" "$3" "$4" "$5" "$(ratio "$2" "$4")" "$(ratio "$3" "$5")" "$6" "$srat" "$8"
}

# engine <prefix> <engine_bench>: every operation of one engine build, outputs under $DIR/<prefix>-*
engine() {
    for mode in chdman best auto; do
        mkdir -p "$DIR/$1-c-$mode"
        measure "$1-$mode" "$2" compress "$CUE" "$DIR/$1-c-$mode" "$mode"
    done
    mkdir -p "$DIR/$1-x"
    measure "$1-read" "$2" read "$REF"
    measure "$1-extract" "$2" extract "$REF" "$DIR/$1-x" 0
    measure "$1-hash" "$2" hash "$REF" sha1
}

report() { # prefix title
    echo "$2:"
    for mode in chdman best auto; do
        row "  create, codec=$mode" "$(wall "$1-$mode")" "$(cpu "$1-$mode")" "$(wall ref-create)" "$(cpu ref-create)" \
            "$(size "$DIR/$1-c-$mode/bench.chd")" "$REFSIZE" "$(peak "$1-$mode")"
    done
    row "  read vs chdman info" "$(wall "$1-read")" "$(cpu "$1-read")" "$(wall ref-info)" "$(cpu ref-info)" "" "" \
        "$(peak "$1-read")"
    row "  extract (one BIN) vs extractcd" "$(wall "$1-extract")" "$(cpu "$1-extract")" "$(wall ref-extract)" \
        "$(cpu ref-extract)" "" "" "$(peak "$1-extract")"
    row "  hash sha1 vs extractcd+sha1sum" "$(wall "$1-hash")" "$(cpu "$1-hash")" "$HASHWALL" "$HASHCPU" "" "" \
        "$(peak "$1-hash")"
    if cmp -s "$DIR/x-ref/bench.bin" "$DIR/$1-x/bench.bin" && cmp -s "$DIR/x-ref/bench.cue" "$DIR/$1-x/bench.cue"; then
        echo "  extract output vs chdman's: identical"
    else
        echo "  extract output vs chdman's: DIFFERENT"
    fi
}

for MB in $SIZES; do
    DIR="$WORK/$MB"
    rm -rf "$DIR"
    mkdir -p "$DIR/ref" "$DIR/x-ref"
    echo "Generating a ${MB} MB CD image in $DIR/src ..."
    generate "$DIR" "$MB"
    CUE="$DIR/src/bench.cue"
    REF="$DIR/ref/bench.chd"
    measure ref-create chdman createcd -i "$CUE" -o "$REF"
    measure ref-info chdman info -i "$REF"
    measure ref-extract chdman extractcd -i "$REF" -o "$DIR/x-ref/bench.cue"
    measure ref-sha1sum sha1sum "$DIR/x-ref/bench.bin"
    engine ours "$BENCH"
    [ -z "$BASELINE" ] || engine base "$BASELINE"
    REFSIZE=$(size "$REF")
    HASHWALL=$(sum "$(wall ref-extract)" "$(wall ref-sha1sum)")
    HASHCPU=$(sum "$(cpu ref-extract)" "$(cpu ref-sha1sum)")

    echo
    echo "Image: $(du -sb "$DIR/src" | cut -f1) bytes of BIN files; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    printf "$FORMAT" "Operation" "wall s" "CPU s" "chdman w" "chdman C" "wall x" "CPU x" "size" "size x" "peak MB"
    printf "$FORMAT" "chdman createcd" "$(wall ref-create)" "$(cpu ref-create)" "" "" "" "" "$REFSIZE" "" \
        "$(peak ref-create)"
    echo "  chdman extractcd peak $(peak ref-extract) MB; extractcd + sha1sum peak $(max "$(peak ref-extract)" "$(peak ref-sha1sum)") MB"
    report ours "This build"
    [ -z "$BASELINE" ] || report base "Baseline ($BASELINE)"
    echo
    for mode in chdman best auto; do
        echo "codec=$mode:"; sed -n '/Hunks  Percent/,$p' "$DIR/ours-$mode.out"
    done
    echo "chdman createcd:"; chdman info -v -i "$REF" | sed -n '/Hunks  Percent/,$p'
    echo
done
