#!/usr/bin/env bash
# Prints which folders of src/core and of src/desktop include which (with the number of include
# lines) and fails when a graph has a cycle or a folder includes one above it in the order of
# QORSA_CORE_LAYERS (src/core/CMakeLists.txt) or QORSA_DESKTOP_LAYERS (src/desktop/CMakeLists.txt).
# The build enforces the same order through each library's include path; this check also covers
# headers no source includes yet, and the subsystem folders inside the desktop's windows layer,
# which share one library and must not include one another in a circle.
set -euo pipefail
cd "$(dirname "$0")/../src"
status=0

# check TREE VARIABLE: TREE is core or desktop; a folder is a layer, or layer/subfolder for the
# folders below a layer (each then ranks as its layer).
check() {
  local tree=$1 variable=$2
  local layers
  layers=$(sed -n "s/^set($variable \(.*\))\$/\1/p" "$tree/CMakeLists.txt")
  [ -n "$layers" ] || { echo "$variable not found in src/$tree/CMakeLists.txt" >&2; status=1; return; }
  declare -A rank
  local i=0 layer
  for layer in $layers; do rank[$layer]=$i; i=$((i + 1)); done

  local edges
  edges=$(find "$tree" -name '*.h' -o -name '*.cpp' | while read -r file; do
    local from=${file#"$tree"/}
    from=${from%/*}
    [ "$from" != "${file#"$tree"/}" ] || continue
    grep -ho "^#include \"$tree/[a-z_/]*/" "$file" | sed "s|^#include \"$tree/||; s|/\$||" |
      grep -vx "$from" | sed "s|^|$from |" || true
  done | sort | uniq -c)

  echo "Include graph of src/$tree (folder -> folder: include lines), layers from the bottom: $layers"
  local count from to mark
  while read -r count from to; do
    [ -n "${from:-}" ] || continue
    mark=""
    local lf=${from%%/*} lt=${to%%/*}
    if [ -z "${rank[$lf]+x}" ] || [ -z "${rank[$lt]+x}" ]; then
      mark="  <- folder missing from $variable"
      status=1
    elif [ "${rank[$lt]}" -gt "${rank[$lf]}" ]; then
      mark="  <- runs up"
      status=1
    fi
    printf '  %-16s -> %-16s %3d%s\n' "$from" "$to" "$count" "$mark"
  done <<<"$edges"

  if ! awk '{print $2, $3}' <<<"$edges" | tsort >/dev/null 2>&1; then
    echo "The include graph of src/$tree has a cycle."
    status=1
  fi
}

check core QORSA_CORE_LAYERS
check desktop QORSA_DESKTOP_LAYERS
[ "$status" -eq 0 ] && echo "No cycle; every include runs down the layers."
exit "$status"
