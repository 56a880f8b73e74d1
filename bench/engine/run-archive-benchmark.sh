#!/bin/sh
# Creating a CHD from a disc kept in an archive against creating it from the unpacked files, side by side in
# one run: the same generated mixed-mode CD as run-benchmark.sh, as a CUE with its BIN, as a deflated .zip
# and as a .7z. Each is run twice, alternating, and the faster run is kept.
# Usage: bench/engine/run-archive-benchmark.sh [build folder] [work folder] [megabytes] [codec]
# Prints wall and CPU (user + system) seconds, the overhead over the unpacked files and peak memory.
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
(cd "$WORK/src" && zip -q ../bench.zip ./* && 7z a -bd -y ../bench.7z ./* >/dev/null)

# run <name> <input>: one create into a fresh folder; "wall user system peak-KB" appended to $WORK/<name>.times
run() {
    rm -rf "$WORK/out-$1" && mkdir -p "$WORK/out-$1"
    /usr/bin/time -f "%e %U %S %M" -a -o "$WORK/$1.times" "$BENCH" compress "$2" "$WORK/out-$1" "$CODEC" \
        >"$WORK/$1.out" 2>&1 || { echo "$1 failed:" >&2; cat "$WORK/$1.out" >&2; exit 1; }
}
for round in 1 2; do
    run files "$WORK/src/bench.cue"
    run zip "$WORK/bench.zip"
    run 7z "$WORK/bench.7z"
done
# best <name> <field>: the smaller of the two rounds, by CPU seconds
best() { awk '{ cpu = $2 + $3; if (NR == 1 || cpu < min) { min = cpu; line = $0 } } END { print line }' "$WORK/$1.times" |
    cut -d' ' -f"$2"; }
cpu() { awk "BEGIN { print $(best "$1" 2) + $(best "$1" 3) }"; }

echo
echo "Image: $(du -sb "$WORK/src" | cut -f1) bytes; zip $(stat -c %s "$WORK/bench.zip"), 7z $(stat -c %s "$WORK/bench.7z");" \
    "codec $CODEC; $(nproc) cores"
printf '%-22s %8s %8s %10s %10s %8s\n' "Input" "wall s" "CPU s" "wall +%" "CPU +%" "peak MB"
for name in files zip 7z; do
    printf '%-22s %8s %8s %10s %10s %8s\n' "$name" "$(best $name 1)" "$(cpu $name)" \
        "$(awk "BEGIN { printf \"%.1f\", 100 * ($(best $name 1) / $(best files 1) - 1) }")" \
        "$(awk "BEGIN { printf \"%.1f\", 100 * ($(cpu $name) / $(cpu files) - 1) }")" \
        "$(( $(best $name 4) / 1024 ))"
done
cmp -s "$WORK/out-files/bench.chd" "$WORK/out-zip/bench.chd" && echo "zip CHD identical to the files' CHD" ||
    echo "zip CHD DIFFERS from the files' CHD"
