#!/usr/bin/env bash
# The optional Lisp libraries of lib/: each tests/library/NAME.in is typed
# at vkload in a directory holding the libraries, and the screen must be
# NAME.out exactly; every line of a library fits the console (78
# characters); with toplevel.l loaded, the end of piped input gives the
# status it gives without it, and Ctrl-C stops what the top level
# evaluates and the prompt comes back.
# Usage: library_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
. "$(dirname "$(readlink -f "$0")")/session.sh"
failures=0
cd "$work" || exit 1
cp "$src"/lib/*.l "$work"/

for l in "$src"/lib/*.l; do
  awk -v f="$(basename "$l")" 'length > 78 { print "FAIL: " f " line " FNR " is longer than 78"; bad = 1 }
       END { exit bad }' "$l" || failures=$((failures + 1))
done

for input in "$src"/tests/library/*.in; do
  name=$(basename "$input" .in)
  timeout 60 "$build/vkload" <"$input" 2>&1 | tr -d '\r' >"$work/$name.screen"
  if ! cmp -s "$src/tests/library/$name.out" "$work/$name.screen"; then
    echo "FAIL: $name: the screen differs (- expected, + shown):"
    diff -u "$src/tests/library/$name.out" "$work/$name.screen" | tail -n +3
    failures=$((failures + 1))
  fi
done
# With toplevel.l the end of piped input still tells a script how it
# ended: 0 at the top level, 2 inside a break loop.
for case in "0 (+ 1 2)" "2 (CAR 1)"; do
  printf '(LOAD "toplevel.l")\n%s\n' "${case#* }" | timeout 60 "$build/vkload" >/dev/null 2>&1
  status=$?
  [ $status = "${case%% *}" ] || { echo "FAIL: toplevel.l, input ending after ${case#* }: status $status"; failures=$((failures + 1)); }
done
[ $failures = 0 ] || exit 1

# Ctrl-C at the top level, which by itself it does not stop.
start ctrlc
send '(LOAD "toplevel.l")'
wait_for "T  " 1
send "$(looping LOOP1)"
wait_file LOOP1
interrupt
wait_for "->" 3
send "'AFTER-CTRL-C"
wait_for "AFTER-CTRL-C " 1
send "(EXIT 4)"
wait "$pid"
status=$?
exec 3>&-
[ $status = 4 ] || fail "vkload ended with status $status"
echo PASS
