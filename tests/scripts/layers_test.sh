#!/usr/bin/env bash
# The include check: the source tree passes, and a planted include of a
# higher folder (or of a folder in no layer) fails, naming file and include.
set -u
src=$(readlink -f "$(dirname "$0")/../..")
check="$src/scripts/check_layers.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$("$check" "$src" 2>&1) || fail "the source tree breaks the layers: $out"

# A small tree: memory/ may include core/ and itself, not eval/ or a stray folder.
mkdir -p "$tmp/core" "$tmp/memory" "$tmp/eval"
printf '#pragma once\n' >"$tmp/core/layout.h"
printf '#pragma once\n' >"$tmp/eval/eval.h"
printf '#include "core/layout.h"\n#include "memory/cells.h"\n#include <cstdint>\n' >"$tmp/memory/cells.h"
printf '#include "eval/eval.h"\n' >"$tmp/eval/eval.cpp"
"$check" "$tmp" >/dev/null 2>&1 || fail "a tree with downward includes only was refused"

cases=(
  'memory/cells.cpp|#include "eval/eval.h"|memory/cells.cpp: includes "eval/eval.h": eval/ lies above memory/'
  'core/layout.h|  #  include "memory/cells.h"|core/layout.h: includes "memory/cells.h": memory/ lies above core/'
  'eval/eval.cpp|#include "gadgets/x.h"|eval/eval.cpp: includes "gadgets/x.h", which is in no layer'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line want <<<"$c"
  cp "$tmp/$file" "$tmp/$file.keep" 2>/dev/null || : >"$tmp/$file.keep"
  echo "$line" >>"$tmp/$file"
  if out=$("$check" "$tmp" 2>&1); then
    fail "planted '$line' in $file passed"
  elif [ "$out" != "$want" ]; then
    fail "planted '$line' in $file: got '$out', want '$want'"
  fi
  mv "$tmp/$file.keep" "$tmp/$file"
done

[ "$failures" -eq 0 ] || exit 1
echo "all layer checks passed"
