#!/usr/bin/env bash
# Fails when a source file includes a header of a folder above its own.
# The folders form layers, bottom to top; a file may include its own folder
# and the folders below it. tests/ and bench/ sit above every layer.
# Usage: scripts/check_layers.sh [source-root]   (default: the repository)
set -eu
root=${1:-"$(dirname "$0")/.."}
cd "$root"
LAYERS=(dos core memory symbols printer streams reader eval toplevel image shell builtins loader)

rank() {
  local i
  for i in "${!LAYERS[@]}"; do
    if [ "${LAYERS[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

bad=0
for dir in "${LAYERS[@]}"; do
  [ -d "$dir" ] || continue
  own=$(rank "$dir")
  while IFS= read -r file; do
    while IFS= read -r line; do
      inc=${line#*\"}; inc=${inc%%\"*}
      top=${inc%%/*}
      [ "$top" = "$inc" ] && continue  # same-folder or bare name
      r=$(rank "$top")
      if [ "$r" -lt 0 ]; then
        echo "$file: includes \"$inc\", which is in no layer"
        bad=1
      elif [ "$r" -gt "$own" ]; then
        echo "$file: includes \"$inc\": $top/ lies above $dir/"
        bad=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done
exit $bad
