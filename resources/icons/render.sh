#!/usr/bin/env bash
# Renders the pictures in src/*.svg to the PNG files that resources.qrc
# compiles into the program (icons at 48 px, pictures at their own size).
# Needs rsvg-convert (librsvg2-bin) and the CJK font of scripts/setup; run it
# after editing an SVG and commit both files.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for svg in src/*.svg; do
  name="$(basename "${svg%.svg}")"
  case "$name" in
    banner | about-picture) rsvg-convert "$svg" -o "$name.png" ;;
    *) rsvg-convert -w 48 -h 48 "$svg" -o "$name.png" ;;
  esac
done
