#!/bin/sh
# The wait before the first disc of a create over one folder of CUE/BIN discs: COUNT discs of two tiny tracks each
# ("Game NNNNN.cue", "Game NNNNN (Track 1).bin", "Game NNNNN (Track 2).bin"), for each COUNT given. Prints the
# seconds from the start of `tessaly create <folder>` to its first "Processing:" line (the listing of the folder
# and the tie of each track to its sheet), then stops the job. A flat listing keeps the time per disc the same as
# COUNT grows.
# Usage: bench/collection/run-listing-benchmark.sh [build folder] [work folder] [count...]
set -eu
BUILD=${1:-build}
WORK=${2:-/tmp/tessaly-listing-bench}
shift 2 2>/dev/null || shift $#
COUNTS=${*:-250 500 1000}
APP="$BUILD/bin/tessaly"
[ -x "$APP" ] || { echo "build tessaly first: cmake --build $BUILD --target tessaly" >&2; exit 1; }

echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg); $APP"
for COUNT in $COUNTS; do
    rm -rf "$WORK"
    mkdir -p "$WORK/discs"
    python3 - "$WORK/discs" "$COUNT" <<'PY'
import sys
folder, count = sys.argv[1], int(sys.argv[2])
track = bytes(2352 * 4)
for i in range(count):
    name = f"Game {i:05d}"
    for t in (1, 2):
        with open(f"{folder}/{name} (Track {t}).bin", "wb") as f:
            f.write(track)
    with open(f"{folder}/{name}.cue", "w") as f:
        f.write(f'FILE "{name} (Track 1).bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
                f'FILE "{name} (Track 2).bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n')
PY
    printf '[output]\ncompress_output_dir = "%s/out"\n' "$WORK" >"$WORK/tessaly.toml"
    python3 - "$APP" "$WORK" "$COUNT" <<'PY'
import signal, subprocess, sys, time
app, work, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
started = time.monotonic()
job = subprocess.Popen([app, "create", "--settings", f"{work}/tessaly.toml", f"{work}/discs"],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
waited = None
for line in job.stdout:
    if line.startswith("Processing: "):
        waited = time.monotonic() - started
        break
job.send_signal(signal.SIGINT)
job.communicate()
shown = "no disc started" if waited is None else f"{waited:8.2f} s  ({1000 * waited / count:6.2f} ms per disc)"
print(f"{count:6,} discs ({3 * count:,} files): first disc after {shown}")
PY
done
rm -rf "$WORK"
