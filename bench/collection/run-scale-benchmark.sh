#!/bin/sh
# What a whole-collection job costs per CHD as the collection grows, measured from the terminal as a collector runs
# it: for each COUNT, COUNT generated discs (small ISOs, one per 1,000 all zeros: a track thousands of database
# entries share) and a disc database of 50,000 entries (the discs under other names, entries that share the zero
# track, and filler), then
#   create            listing the folder and making every CHD
#   create (skipped)  the same folder again: listing and the skip check alone
#   create + trash    a copy of the sources, each verified disc's source going to the trash
#   hash + audit      every CHD read and matched against the database
#   re-audit          again, every digest from the verified-files database
#   rename            again, each verified CHD renamed to its entry (a playlist per ten discs follows)
# and prints per step the wall and CPU seconds, the milliseconds per CHD and the peak memory. Costs that stay flat
# per CHD from the smallest COUNT to the largest are what a 10,000-disc collection needs. The trash is a folder of
# the work folder (HOME and XDG_DATA_HOME point there), never the user's.
# Usage: bench/collection/run-scale-benchmark.sh [build folder] [work folder] [count...]   (default: 1000 10000)
set -eu
BUILD=${1:-build}
WORK=${2:-/tmp/tessaly-scale-bench}
[ $# -ge 2 ] && shift 2 || shift $#
COUNTS=${*:-1000 10000}
APP=$(realpath "$BUILD/bin/tessaly")
[ -x "$APP" ] || { echo "build tessaly first: cmake --build $BUILD --target tessaly" >&2; exit 1; }
DAT_ENTRIES=50000

step() { # label count command...
    label=$1; count=$2; shift 2
    /usr/bin/time -f "%e %U %S %M" -o "$RUN/time" "$@" >"$RUN/$label.log" 2>&1 || {
        echo "$label failed:" >&2; tail -5 "$RUN/$label.log" >&2; exit 1; }
    awk -v label="$label" -v n="$count" '{ printf "  %-17s %8.2f s wall %8.2f s CPU %8.2f ms/CHD %7.0f MiB peak\n",
        label, $1, $2 + $3, 1000 * $1 / n, $4 / 1024 }' "$RUN/time"
}

echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for COUNT in $COUNTS; do
    RUN="$WORK/$COUNT"
    rm -rf "$RUN"
    mkdir -p "$RUN/discs" "$RUN/dats" "$RUN/home"
    python3 - "$RUN" "$COUNT" "$DAT_ENTRIES" <<'PY'
import hashlib, os, sys, zlib
run, count, entries = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
zero = bytes(4 * 2048)
games = []
def game(name, rom, data):
    return (f'<game name="{name}"><rom name="{rom}" size="{len(data)}" crc="{zlib.crc32(data):08x}" '
            f'sha1="{hashlib.sha1(data).hexdigest()}"/></game>')
for i in range(count):
    data = zero if i % 1000 == 999 else os.urandom(4 * 2048)
    with open(f"{run}/discs/disc-{i:05d}.iso", "wb") as f:
        f.write(data)
    if data is not zero:
        games.append(game(f"Game {i:05d} (World)", f"Game {i:05d} (World).iso", data))
shared = min(5000, entries - len(games))
for i in range(shared):  # the zero track beside a track of its own
    games.append(f'<game name="Shared {i:05d}"><rom name="Shared {i:05d} (Track 1).iso" size="{len(zero)}" '
                 f'crc="{zlib.crc32(zero):08x}" sha1="{hashlib.sha1(zero).hexdigest()}"/>'
                 f'<rom name="Shared {i:05d} (Track 2).iso" size="2048" crc="{i:08x}"/></game>')
for i in range(len(games), entries):
    games.append(f'<game name="Filler {i:05d}"><rom name="Filler {i:05d}.iso" size="2048" crc="{i:08x}" '
                 f'sha1="{hashlib.sha1(str(i).encode()).hexdigest()}"/></game>')
with open(f"{run}/dats/bench.dat", "w") as f:
    f.write('<?xml version="1.0"?>\n<datafile><header><name>Bench</name><version>1</version></header>\n')
    f.write("\n".join(games) + "\n</datafile>\n")
PY
    cp -r "$RUN/discs" "$RUN/trashed"
    # Reports go to the work folder; the verified-files database sits beside this settings file.
    printf '[output]\nhash_output_dir = "%s/reports"\n' "$RUN" >"$RUN/tessaly.toml"
    printf '[output]\nhash_output_dir = "%s/reports"\n[compress]\ntrash_sources = true\n' "$RUN" >"$RUN/trash.toml"
    printf '[output]\nhash_output_dir = "%s/reports"\n[hash]\nrename_to_dat = true\n' "$RUN" >"$RUN/rename.toml"
    export HOME="$RUN/home" XDG_DATA_HOME="$RUN/home/.local/share"
    mkdir -p "$XDG_DATA_HOME/Trash"
    cd "$RUN"

    echo "$COUNT discs, a database of $DAT_ENTRIES entries"
    step create "$COUNT" "$APP" create --settings "$RUN/tessaly.toml" "$RUN/discs"
    step "create (skipped)" "$COUNT" "$APP" create --settings "$RUN/tessaly.toml" "$RUN/discs"
    step "create + trash" "$COUNT" "$APP" create --settings "$RUN/trash.toml" "$RUN/trashed"
    # A playlist per ten discs, naming two of them; after the creates, which would take them for discs.
    python3 - "$RUN" "$COUNT" <<'PY'
import sys
run, count = sys.argv[1], int(sys.argv[2])
for i in range(9, count, 10):
    with open(f"{run}/discs/Set {i // 10:04d}.m3u", "w") as f:
        f.write(f"disc-{i - 1:05d}.chd\ndisc-{i:05d}.chd\n")
PY
    step "hash + audit" "$COUNT" "$APP" hash --settings "$RUN/tessaly.toml" --dat "$RUN/dats" "$RUN/discs"
    step re-audit "$COUNT" "$APP" hash --settings "$RUN/tessaly.toml" --dat "$RUN/dats" "$RUN/discs"
    step rename "$COUNT" "$APP" hash --settings "$RUN/rename.toml" --dat "$RUN/dats" "$RUN/discs"
    grep -hE "^(Digests|Audit|Bench)" "$RUN/rename.log" | sed 's/^/  /'
    echo "  trashed: $(find "$RUN/home" -path '*Trash/files/*' | wc -l) files;" \
        "renamed: $(grep -c '^Renamed' "$RUN/rename.log" || true);" \
        "playlists updated: $(grep -c '^Updated playlist' "$RUN/rename.log" || true)"
done
