#!/usr/bin/env bash
# Renders the program's icon (../icons/src/app.svg) at the sizes the
# desktop's icon theme installs. Needs rsvg-convert (librsvg2-bin); commit
# the PNG files.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
mkdir -p icons
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" ../icons/src/app.svg -o "icons/smevo-$size.png"
done
