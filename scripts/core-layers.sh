#!/usr/bin/env bash
# Prints which folders of src/core include which (with the number of include lines) and fails
# when the graph has a cycle or a folder includes one above it in the order of
# QORSA_CORE_LAYERS (src/core/CMakeLists.txt). The build enforces the same order through each
# library's include path; this check also covers headers no source includes yet.
set -euo pipefail
cd "$(dirname "$0")/../src/core"

layers=$(sed -n 's/^set(QORSA_CORE_LAYERS \(.*\))$/\1/p' CMakeLists.txt)
[ -n "$layers" ] || { echo "QORSA_CORE_LAYERS not found in src/core/CMakeLists.txt" >&2; exit 1; }
declare -A rank
i=0
for layer in $layers; do rank[$layer]=$i; i=$((i + 1)); done

edges=$(for dir in */; do
  dir=${dir%/}
  grep -ho '^#include "core/[a-z_]*/' "$dir"/*.h "$dir"/*.cpp 2>/dev/null |
    sed 's|^#include "core/||; s|/$||' | grep -vx "$dir" | sed "s|^|$dir |" || true
done | sort | uniq -c)

echo "Include graph of src/core (folder -> folder: include lines), layers from the bottom: $layers"
status=0
while read -r count from to; do
  [ -n "${from:-}" ] || continue
  mark=""
  if [ -z "${rank[$from]+x}" ] || [ -z "${rank[$to]+x}" ]; then
    mark="  <- folder missing from QORSA_CORE_LAYERS"
    status=1
  elif [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
    mark="  <- runs up"
    status=1
  fi
  printf '  %-9s -> %-9s %3d%s\n' "$from" "$to" "$count" "$mark"
done <<<"$edges"

if ! awk '{print $2, $3}' <<<"$edges" | tsort >/dev/null 2>&1; then
  echo "The include graph of src/core has a cycle."
  status=1
fi
[ "$status" -eq 0 ] && echo "No cycle; every include runs down the layers."
exit "$status"
