#!/usr/bin/env bash
# Renders the pictures in src/*.svg to the PNG files that resources.qrc
# compiles into the program (icons at 48 px, pictures at their own size).
# Needs ImageMagick; run it after editing an SVG and commit both files.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for svg in src/*.svg; do
  name="$(basename "${svg%.svg}")"
  case "$name" in
    banner | about-picture) convert -background none "$svg" -depth 8 "$name.png" ;;
    *) convert -background none -density 150 "$svg" -resize 48x48 -depth 8 "$name.png" ;;
  esac
done
