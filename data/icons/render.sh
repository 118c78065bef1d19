#!/usr/bin/env bash
# Renders the application icon into the icon theme sizes. The PNGs are committed, so building
# needs no SVG renderer; run this after changing the SVG (needs rsvg-convert, librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" com.mewlin.Mewlin.svg -o "hicolor/${size}x${size}/apps/com.mewlin.Mewlin.png"
done
