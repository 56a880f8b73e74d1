#!/bin/sh
# Renders the SVG sources into the PNGs that are embedded as resources. Run after editing a source;
# the PNGs are committed, so builds never need these tools (librsvg2-bin, pngquant, optipng).
set -eu
cd "$(dirname "$0")"
png() { # source, size, output
    rsvg-convert -w "$2" -h "$2" "$1" -o "$3"
    pngquant --force --skip-if-larger --quality 85-98 --speed 1 --output "$3" "$3" || true
    optipng -quiet -o5 "$3"
}
png read.svg 960 "../CHD read Icon1.png"
png create.svg 960 "../CHDcomp Icon1.png"
png extract.svg 960 "../Marlow-Title.png"
png hash.svg 960 "../CHD hash Icon1.png"
mkdir -p ../icons
for size in 16 32 48 64 128 256; do
    png tessaly.svg "$size" "../icons/tessaly-$size.png"
done
