#!/usr/bin/env bash
# The layer checks. The include check: the source tree passes, and a
# planted include of a higher folder (or of a folder in no layer) fails,
# naming file and include. The symbol check: the build's objects pass, and
# a planted call from a lower folder to a function defined higher up that
# core/upcalls.h does not declare fails, naming object and function.
# Usage: layers_test.sh [build-folder]
set -u
src=$(readlink -f "$(dirname "$0")/../..")
build=${1:-}
check="$src/scripts/check_layers.sh"
. "$(dirname "$(readlink -f "$0")")/checks.sh"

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

# The symbol check on the build's own objects.
if [ -n "$build" ]; then
  out=$("$check" "$src" "$build" 2>&1) || fail "the build's objects call upward undeclared: $out"
fi

# A small tree with objects where CMake keeps them: memory/ calls up into
# eval/ through a function that core/upcalls.h declares, eval/ calls down.
cxx=${CXX:-c++}
obj=$tmp/build/CMakeFiles/t.dir
mkdir -p "$obj/memory" "$obj/eval" "$obj/core"
printf 'int up_declared(int);\n' >"$tmp/core/upcalls.h"
printf 'int up_declared(int x) { return x; }\nint up_hidden(int x) { return x + 1; }\n' >"$tmp/eval/eval.cpp"
printf 'int cell_count(int x) { return x * 2; }\n' >"$tmp/memory/count.cpp"
printf 'int up_declared(int);\nint cells(int x) { return up_declared(x); }\n' >"$tmp/memory/cells.cpp"
printf 'int cell_count(int);\nint core_use(int x) { return x; }\n' >"$tmp/core/use.cpp"
compile() {  # source under the tree, compiled to its object
  "$cxx" -c "$tmp/$1" -o "$obj/$1.o" || fail "cannot compile $1"
}
for f in eval/eval.cpp memory/count.cpp memory/cells.cpp core/use.cpp; do compile "$f"; done
out=$("$check" "$tmp" "$tmp/build" 2>&1) || fail "a tree with a declared upcall only was refused: $out"

objcases=(
  'memory/cells.cpp|int up_hidden(int);\nint planted(int x) { return up_hidden(x); }|memory/cells.cpp.o: calls up_hidden(int), defined in eval/ above memory/, not declared in core/upcalls.h'
  'core/use.cpp|int cell_count(int);\nint planted(int x) { return cell_count(x); }|core/use.cpp.o: calls cell_count(int), defined in memory/ above core/, not declared in core/upcalls.h'
)
for c in "${objcases[@]}"; do
  IFS='|' read -r file code want <<<"$c"
  cp "$tmp/$file" "$tmp/$file.keep"
  printf "$code\n" >>"$tmp/$file"
  compile "$file"
  if out=$("$check" "$tmp" "$tmp/build" 2>&1); then
    fail "planted call in $file passed"
  elif [ "$out" != "$want" ]; then
    fail "planted call in $file: got '$out', want '$want'"
  fi
  mv "$tmp/$file.keep" "$tmp/$file"
  compile "$file"
done

[ "$failures" -eq 0 ] || exit 1
echo "all layer checks passed"
