#!/bin/sh
# A collection audited twice from the terminal: COUNT generated discs (small ISOs) made into CHDs, then
# `tessaly hash --dat` over them against a disc database that lists them and half as many discs more, once with an
# empty verified-files database (every CHD hashed) and then twice more with nothing changed (every digest remembered).
# Prints the wall and CPU seconds of each run, process start, DAT reading and report files included.
# Usage: bench/collection/run-reaudit-benchmark.sh [build folder] [work folder] [count]
set -eu
BUILD=${1:-build}
WORK=${2:-/tmp/tessaly-reaudit-bench}
COUNT=${3:-1000}
APP="$BUILD/bin/tessaly"
[ -x "$APP" ] || { echo "build tessaly first: cmake --build $BUILD --target tessaly" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK/discs" "$WORK/dats"
python3 - "$WORK" "$COUNT" <<'PY'
import hashlib, os, sys, zlib
work, count = sys.argv[1], int(sys.argv[2])
games = []
for i in range(count):
    data = os.urandom(8 * 2048)
    name = f"Game {i:05d} (World)"
    with open(f"{work}/discs/{name}.iso", "wb") as f:
        f.write(data)
    games.append(f'<game name="{name}"><rom name="{name}.iso" size="{len(data)}" crc="{zlib.crc32(data):08x}" '
                 f'sha1="{hashlib.sha1(data).hexdigest()}"/></game>')
for i in range(count, count + count // 2):
    games.append(f'<game name="Game {i:05d} (World)"><rom name="x.iso" size="2048" crc="00000000"/></game>')
with open(f"{work}/dats/bench.dat", "w") as f:
    f.write('<?xml version="1.0"?>\n<datafile><header><name>Bench</name><version>1</version></header>\n')
    f.write("\n".join(games) + "\n</datafile>\n")
PY
# Reports go to the work folder; the database sits beside this settings file.
printf '[output]\nhash_output_dir = "%s/reports"\n' "$WORK" >"$WORK/tessaly.toml"

run() { # label command...
    label=$1; shift
    /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$@" >"$WORK/$label.log" 2>&1 || {
        echo "$label failed:" >&2; tail -5 "$WORK/$label.log" >&2; exit 1; }
    awk -v label="$label" '{ printf "%-22s %8.2f s wall %8.2f s CPU\n", label, $1, $2 + $3 }' "$WORK/time"
}

echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg); $COUNT discs"
run create "$APP" create --settings "$WORK/tessaly.toml" "$WORK/discs"
run "audit (hashing)" "$APP" hash --settings "$WORK/tessaly.toml" --dat "$WORK/dats" "$WORK/discs"/*.chd
run "re-audit" "$APP" hash --settings "$WORK/tessaly.toml" --dat "$WORK/dats" "$WORK/discs"/*.chd
run "re-audit again" "$APP" hash --settings "$WORK/tessaly.toml" --dat "$WORK/dats" "$WORK/discs"/*.chd
grep -E "^(Digests|Audit|Bench)" "$WORK/re-audit.log"
