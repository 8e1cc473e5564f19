#!/usr/bin/env bash
# Renders the program's icon, resources/icons/netkite.svg, to the PNG sizes
# the desktop's icon theme asks for: resources/icons/netkite-<N>.png. The PNGs
# are kept in the repository, so a build needs no SVG renderer; run this
# after changing the SVG (needs rsvg-convert: apt-get install librsvg2-bin).
set -euo pipefail

icons=$(cd "$(dirname "$0")/../resources/icons" && pwd)
command -v rsvg-convert >/dev/null || { echo "needs rsvg-convert (apt-get install librsvg2-bin)" >&2; exit 1; }
for n in 16 32 48 64 128 256; do
    rsvg-convert -w "$n" -h "$n" -o "$icons/netkite-$n.png" "$icons/netkite.svg"
done
