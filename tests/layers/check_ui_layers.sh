#!/usr/bin/env bash
# The window folders' include rule: an area folder of src/ui (compose,
# customers, importing, phrases, records, settings) never includes ui/main,
# and no two area folders include each other. Pages meet through the
# PageLinks wired in ui/main/pages.cpp; ui/common is shared by all.
# Prints every offending include and exits 1 when there is one.
set -euo pipefail
UI="$1/src/ui"
areas=(compose customers importing phrases records settings)
status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for area in "${areas[@]}"; do
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "ui\/([^/]+)\/.*/\1/' <<<"${line#*:}")
    [ "$target" = "$area" ] || [ "$target" = common ] && continue
    if [ "$target" = main ]; then
      echo "upward include: ${file#"$1"/}: ${line#*:}"
      status=1
    fi
    echo "$area $target ${file#"$1"/}" >>"$edges"
  done < <(grep -H '#include "ui/' "$UI/$area"/*.h "$UI/$area"/*.cpp 2>/dev/null || true)
done
while read -r from to file; do
  if back=$(awk -v f="$to" -v t="$from" '$1 == f && $2 == t { print $3; exit }' "$edges") && [ -n "$back" ]; then
    echo "areas include each other: $file ($from -> $to) and $back ($to -> $from)"
    status=1
  fi
done <"$edges"
[ $status -eq 0 ] && echo "ui layers: ${#areas[@]} area folders, no upward or mutual include"
exit $status
