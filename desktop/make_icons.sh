#!/usr/bin/env bash
# Makes the hicolor PNG icons from the one SVG source. The PNGs are committed, so that a
# build needs no SVG renderer; run this after changing the SVG (needs librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 128 256; do
    rsvg-convert --width "$size" --height "$size" org.kestrow.Kestrow.svg \
        --output "icons/org.kestrow.Kestrow-$size.png"
done
