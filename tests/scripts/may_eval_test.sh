#!/usr/bin/env bash
# The check of VK_MAY_EVAL marks: the source tree passes; in a small tree,
# a header function that reaches a warning without the mark fails, named
# with its chain of calls, and a function that never returns is let be.
set -u
src=$(readlink -f "$(dirname "$0")/../..")
check="$src/scripts/check_may_eval.sh"
. "$(dirname "$(readlink -f "$0")")/checks.sh"

out=$("$check" "$src" 2>&1) || fail "the source tree has unmarked functions: $out"

mkdir -p "$tmp/core" "$tmp/toplevel" "$tmp/memory" "$tmp/symbols"
printf '#pragma once\n#define VK_MAY_EVAL\ntypedef unsigned Ref;\nVK_MAY_EVAL Ref warning(const char* m);\n' >"$tmp/core/upcalls.h"
printf '#include "core/upcalls.h"\nRef warning(const char* m) { return m ? 1 : 0; }\n' >"$tmp/toplevel/diagnostics.cpp"
printf '#pragma once\n#include "core/upcalls.h"\nVK_MAY_EVAL Ref grow();\nRef count();\n[[noreturn]] void die();\n' >"$tmp/memory/cells.h"
printf '#include "memory/cells.h"\nRef grow() { return warning("full"); }\nRef count() { return 3; }\nvoid die() {\n  warning("gone");\n  for (;;) {}\n}\n' >"$tmp/memory/cells.cpp"
printf '#include "memory/cells.h"\nRef cons() { return grow() + count(); }\nRef stop() { die(); }\n' >"$tmp/symbols/lists.cpp"
out=$("$check" "$tmp" 2>&1) || fail "a tree with every mark in place was refused: $out"

cases=(
  'memory/cells.h|s/^VK_MAY_EVAL Ref grow/Ref grow/|memory/cells.h:3:5: Ref grow() may evaluate Lisp (warning) but is not marked VK_MAY_EVAL'
  'memory/cells.cpp|s/return 3;/return grow();/|memory/cells.h:4:5: Ref count() may evaluate Lisp (grow -> warning) but is not marked VK_MAY_EVAL'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file edit want <<<"$c"
  cp "$tmp/$file" "$tmp/$file.keep"
  sed -i "$edit" "$tmp/$file"
  if out=$("$check" "$tmp" 2>&1); then
    fail "'$edit' in $file passed"
  elif [ "$out" != "$want" ]; then
    fail "'$edit' in $file: got '$out', want '$want'"
  fi
  mv "$tmp/$file.keep" "$tmp/$file"
done

[ "$failures" -eq 0 ] || exit 1
echo "all VK_MAY_EVAL checks passed"
