#!/usr/bin/env bash
# Renders the program's icon (src/images/icon/valmorinde.svg) into the PNG
# sizes desktops and trays ask for, and the window and tray icon resource.
# Run after changing the drawing; the PNGs are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")/../src/images"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert (librsvg2-bin) is not installed" >&2; exit 1; }
for size in 16 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" icon/valmorinde.svg -o "icon/valmorinde-$size.png"
done
cp icon/valmorinde-256.png icon.png
