#!/bin/sh
# Mount benchmark: a generated CD (the engine benchmark's, made by chdman, one BIN) and a DVD-sized ISO of system
# files (made by the engine with chdman's codecs: chdman 0.251 has no createdvd), read through tessaly-mount
# against Extract to a file and chdman's extractcd (extractraw for the DVD).
# Usage: bench/mount/run-mount-benchmark.sh [build folder] [work folder] [CD MB] [DVD MB] [cache sizes in MB ...]
# Prints, per image: wall and CPU seconds, MB/s and CPU seconds per GB of each way to read the whole image (for
# the mount: the mount process and the reader, apart and together), the median and 99th percentile latency of
# random 4 KiB reads over the whole file and within its first 64 MB, and the mount's peak memory, for each cache
# size. CPU figures stay comparable on a busy machine, wall figures do not. Needs root (or fusermount3), chdman,
# xorriso and /usr/bin/time.
set -eu
BUILD=${1:-build}
WORK=${2:-/tmp/tessaly-mount-bench}
CDMB=${3:-740}
DVDMB=${4:-4400}
shift 4 2>/dev/null || shift $#
CACHES=${*:-0 8 64 256}
BENCH="$BUILD/bin/engine_bench"
MOUNT="$BUILD/bin/tessaly-mount"
READER="$BUILD/bin/mount_bench"
HERE=$(dirname "$0")
for tool in "$BENCH" "$MOUNT" "$READER"; do
    [ -x "$tool" ] || { echo "build it first: cmake --build $BUILD --target engine_bench tessaly-mount mount_bench" >&2; exit 1; }
done
command -v chdman >/dev/null || { echo "chdman is missing (package mame-tools)" >&2; exit 1; }
TICKS=$(getconf CLK_TCK)

# The images take long to make (the DVD an hour on two busy cores): CHDs left in the work folder by an earlier
# run are read again.
mkdir -p "$WORK"
if [ ! -f "$WORK/cd.chd" ]; then
    # The CD: the engine benchmark's disc (an ISO of system files as track 1, five audio tracks), as one BIN.
    (WORK="$WORK/cd" MB=$CDMB; . "$HERE/../engine/bench-discs.sh")
    chdman createcd -i "$WORK/cd/src/bench.cue" -o "$WORK/cd.chd" >/dev/null 2>&1
    rm -rf "$WORK/cd"
fi
if [ ! -f "$WORK/dvd.chd" ]; then
    # The DVD: every system file under 16 MB, in path order, up to its size.
    find /usr/lib /usr/share -type f -size -16M -readable -printf '%s %p\n' 2>/dev/null | sort -k2 |
        awk -v limit=$((DVDMB * 1000000)) 'NF == 2 && $2 !~ /[=\\]/ { total += $1; if (total > limit) exit; print $2 "=" $2 }' \
            >"$WORK/dvd-files.txt"
    xorriso -as mkisofs -quiet -graft-points -o "$WORK/dvd.iso" -path-list "$WORK/dvd-files.txt" >/dev/null 2>&1
    "$BENCH" compress "$WORK/dvd.iso" "$WORK/dvd.chd" chdman >/dev/null
    rm -f "$WORK/dvd.iso"
fi

# timed <name> <command...>: "wall user system peakKB" into $WORK/<name>.time
timed() {
    run=$1; shift
    /usr/bin/time -f "%e %U %S %M" -o "$WORK/$run.time" "$@" >"$WORK/$run.out" 2>&1 || {
        echo "$run failed:" >&2; cat "$WORK/$run.out" >&2; exit 1; }
}
field() { awk -v f="$2" '{ print $f }' "$WORK/$1.time"; }
cpu() { awk '{ printf "%.2f", $2 + $3 }' "$WORK/$1.time"; }
calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }

# The mount process's own CPU seconds and peak memory (MB), read before it is stopped.
mountcpu() { awk -v t="$TICKS" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$1/stat"; }
mountpeak() { awk '/VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }

# mounted <chd> <cache MB>: starts tessaly-mount on $WORK/mnt, sets PID
mounted() {
    mkdir -p "$WORK/mnt"
    "$MOUNT" --cache-mb "$2" "$1" "$WORK/mnt" >"$WORK/mount.out" 2>&1 &
    PID=$!
    while ! grep -qs " $WORK/mnt " /proc/self/mounts; do
        kill -0 "$PID" 2>/dev/null || { echo "tessaly-mount failed:" >&2; cat "$WORK/mount.out" >&2; exit 1; }
        sleep 0.1
    done
}
unmounted() { kill -TERM "$PID"; wait "$PID"; }

FORMAT='%-34s %8s %8s %8s %9s %8s\n'
image() { # name chd file-in-mount chdman-command chdman-output chdman-data-file
    name=$1 chd=$2 file=$3
    mb=$(calc "$(stat -c %s "$chd") / 1000000" 0)
    rm -rf "$WORK/x" "$WORK/ref" && mkdir -p "$WORK/x" "$WORK/ref"
    timed extract "$BENCH" extract "$chd" "$WORK/x" 0
    bytes=$(stat -c %s "$WORK/x/$file")
    gb=$(calc "$bytes / 1000000000" 3)
    timed chdman chdman "$4" -i "$chd" -o "$WORK/ref/$5"
    echo
    echo "$name: $(calc "$bytes / 1000000" 0) MB in $file, CHD $mb MB; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
    printf "$FORMAT" "Sequential read of the whole file" "wall s" "CPU s" "MB/s" "CPU s/GB" "peak MB"
    for run in extract chdman; do
        printf "$FORMAT" "  $run to a file" "$(field $run 1)" "$(cpu $run)" \
            "$(calc "$bytes / 1000000 / $(field $run 1)" 0)" "$(calc "$(cpu $run) / $gb" 2)" \
            "$(calc "$(field $run 4) / 1024" 0)"
    done
    if cmp -s "$WORK/x/$file" "$WORK/ref/$6"; then same=identical; else same=DIFFERENT; fi
    rm -rf "$WORK/ref"
    for cache in $CACHES; do
        mounted "$chd" "$cache"
        timed read "$READER" sequential "$WORK/mnt/$file"
        if cmp -s "$WORK/x/$file" "$WORK/mnt/$file"; then same="$same, mounted identical"; else same="$same, mounted DIFFERENT"; fi
        daemon=$(mountcpu "$PID") peak=$(mountpeak "$PID")
        unmounted
        wall=$(awk '{ print $4 }' "$WORK/read.out")
        total=$(calc "$daemon + $(cpu read)" 2)
        printf "$FORMAT" "  mount, cache $cache MB" "$wall" "$total" "$(calc "$bytes / 1000000 / $wall" 0)" \
            "$(calc "$total / $gb" 2)" "$peak"
        printf "$FORMAT" "    of which mount process / reader" "" "$daemon / $(cpu read)" "" \
            "$(calc "$daemon / $gb" 2) / $(calc "$(cpu read) / $gb" 2)" ""
    done
    echo "  output of extract vs chdman: $same"
    printf "$FORMAT" "Random 4 KiB reads (2000, cold)" "median" "p99 us" "peak MB" "" ""
    for cache in $CACHES; do
        for region in whole 64; do
            mounted "$chd" "$cache"
            if [ $region = whole ]; then "$READER" random "$WORK/mnt/$file" 2000 >"$WORK/random.out"
            else "$READER" random "$WORK/mnt/$file" 2000 64 >"$WORK/random.out"; fi
            peak=$(mountpeak "$PID")
            unmounted
            printf "$FORMAT" "  cache $cache MB, $region$( [ $region = 64 ] && echo ' MB')" \
                "$(awk '{ print $2 }' "$WORK/random.out")" "$(awk '{ print $4 }' "$WORK/random.out")" "$peak" "" ""
        done
    done
    rm -rf "$WORK/x"
}

image "CD ($CDMB MB generated)" "$WORK/cd.chd" cd.bin extractcd ref.cue ref.bin
image "DVD (an ISO of system files)" "$WORK/dvd.chd" dvd.iso extractraw ref.iso ref.iso
