# Sourced by the target and verify benchmarks: makes $WORK/src/bench.cue (the generated CD of run-benchmark.sh, its
# data track built from every second file of two system folders, up to 60 % of $MB) and $WORK/src/data.iso (that
# data track as an ISO 9660 image, read as a DVD). Needs WORK, MB and BENCH set.
pick() {
    find "$1" -type f -size -16M -readable -printf '%s %p\n' 2>/dev/null | sort -k2 |
        awk -v limit="$2" 'NR % 2 == 0 && NF == 2 && $2 !~ /[=\\]/ { total += $1; print $2 "=" $2; if (total > limit) exit }'
}

rm -rf "$WORK"
mkdir -p "$WORK/src" "$WORK/out"
half=$((MB * 300000))
{ pick /usr/share "$half"; pick /usr/lib "$half"; } >"$WORK/files.txt"
xorriso -as mkisofs -quiet -graft-points -o "$WORK/src/data.iso" -path-list "$WORK/files.txt" >/dev/null 2>&1
"$BENCH" generate "$WORK/src" "$MB" "$WORK/src/data.iso"
