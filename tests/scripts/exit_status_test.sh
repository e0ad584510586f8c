#!/usr/bin/env bash
# How the program ends, as a script sees it through vkload: EXIT's code,
# the end of input, a fatal error, an interpreter ended by a signal or one
# that cannot be started; and EXIT under a terminal leaves its modes as
# they were.
# Usage: exit_status_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
. "$(dirname "$(readlink -f "$0")")/checks.sh"

# status NAME EXPECTED INPUT [env...]: vkload's exit status for the input.
status() {
  local name=$1 want=$2 input=$3 got
  shift 3
  (cd "$tmp" && printf '%s' "$input" | env "$@" timeout 60 "$build/vkload" >"$tmp/screen" 2>&1)
  got=$?
  [ "$got" = "$want" ] || { fail "$name: status $got, expected $want"; tr -d '\r' <"$tmp/screen" | tail -5; }
}

status "(EXIT 3)" 3 $'(EXIT 3)\n'
status "(EXIT)" 0 $'(EXIT)\n'
status "(EXIT 'A): not an integer" 0 $'(EXIT \'A)\n'
status "(EXIT 263): DOS passes the low byte on" 7 $'(EXIT 263)\n'
status "EXIT inside a break loop" 5 $'(CAR 1)\n(EXIT 5)\n'
status "end of input" 0 $'(CAR \'(A))\n'
# Out of s-expression space is fatal: exit code 1.
status "fatal error" 1 $'(SETQ L NIL)\n(TAGBODY A (SETQ L (CONS 1 L)) (GO A))\n' VESKAN_PC_TOP=0x5000

# EXIT's output is flushed before the program ends.
(cd "$tmp" && printf '(PRINC "last words")(EXIT 2)\n' | "$build/vkload" >"$tmp/screen" 2>&1)
tr -d '\r' <"$tmp/screen" | grep -q 'last words' || fail "output before EXIT was lost"

# Under a pseudo-terminal: EXIT ends with its code and the terminal's modes
# are back as they were before the interpreter put it in raw mode.
out=$(cd "$tmp" && timeout 60 "$build/tests/pty_run" '->' $'(EXIT 3)\r' "$build/vkload")
[ "$out" = $'status 3\nterminal restored' ] || fail "EXIT under a terminal: $out"

# standin NAME SCRIPT STATUS LAST-LINE: vkload with SCRIPT as the
# interpreter beside it ends with STATUS, its last line LAST-LINE.
standin() {
  local name=$1 got out last
  mkdir "$tmp/$name"
  cp "$build/vkload" "$tmp/$name/vkload"
  printf '%s\n' "$2" >"$tmp/$name/veskan"
  chmod +x "$tmp/$name/veskan"
  out=$(cd "$tmp" && "$tmp/$name/vkload" </dev/null 2>&1 | tr -d '\r'; exit "${PIPESTATUS[0]}")
  got=$?
  [ "$got" = "$3" ] || fail "$name: status $got, expected $3"
  last=$(printf '%s\n' "$out" | tail -n 1)
  [ "$last" = "$4" ] || fail "$name: last line '$last'"
}

# An interpreter killed by a signal: vkload names it and ends with 128 + n.
standin segv $'#!/bin/sh\nkill -SEGV $$' 139 "***> VKLOAD: VESKAN ended by signal 11 (Segmentation fault)."
# An interpreter that cannot be executed: a line saying so, then 1.
standin noexec "not a program" 1 "***> VKLOAD: unable to execute VESKAN."

[ $failures = 0 ] && echo ok
exit $((failures > 0))
