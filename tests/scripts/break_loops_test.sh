#!/usr/bin/env bash
# Sessions that used to end or wedge in break loops: 600 errors in a row
# (break loops nested until the next could not read go back to the top
# level, and EXIT still ends with its code); FLATSIZE and PRINC of a
# car-circular list (an error and a break loop, and the session goes on);
# the break level and the printer's column set to the largest 32-bit
# number and counted on (they wrap, as 32-bit words do).
# Usage: break_loops_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME STATUS: vkload with the keys of $work/NAME.in; the screen (no
# carriage returns) in NAME.screen, and the exit status must be STATUS.
run() {
  timeout 60 "$build/vkload" <"$1.in" >"$1.raw" 2>&1
  local got=$?
  tr -d '\r' <"$1.raw" >"$1.screen"
  [ "$got" = "$2" ] || fail "$1: exit status $got, expected $2"
}
has() { grep -q -x -F -- "$2" "$1.screen" || fail "$1: no line [$2]"; }

# ---- 600 errors in a row, then EXIT ------------------------------------------
{
  for i in $(seq 600); do echo '(CAR 5)'; done
  echo "'(STILL READS LISTS)"
  echo '(EXIT 5)'
} >errors.in
run errors 5
has errors '***> LBREAK(): break loops nested too deeply; back to the top level.'
has errors '(STILL READS LISTS ) '
grep -q 'nested too deeply\.' errors.screen && fail "errors: the reader refused a list"
# The top level came back once and break loops nest again from there.
[ "$(grep -c -F 'back to the top level' errors.screen)" = 1 ] || fail "errors: not back to the top level once"

# ---- A car-circular list -------------------------------------------------------
cat >circular.in <<'EOF'
(SETQ X (LIST 1 2))
(PROG1 NIL (RPLACA X X))
(FLATSIZE X)
'(AFTER FLATSIZE)
(PRINC X)
'(AFTER PRINC)
(EXIT 3)
EOF
run circular 3
has circular '"***> FLATSIZE(): out of stack space.'
has circular '<1 >: '"'"'(AFTER FLATSIZE)'
has circular '(AFTER FLATSIZE ) '
has circular '"***> PRNTOBJ(): out of stack space.'
has circular '<2 >: '"'"'(AFTER PRINC)'
has circular '(AFTER PRINC ) '

# ---- Counters at the largest 32-bit number ------------------------------------------
cat >counters.in <<'EOF'
(EVPROGN (STATUS 201 2147483647) (PRINC "ab"))
(STATUS 200 2147483647)
(CAR 5)
(STATUS 200)
EOF
run counters 2
has counters '<-2147483648 >: (STATUS 200)'
has counters '-2147483648  '

[ "$failures" = 0 ] && exit 0
echo "$failures failure(s)"
exit 1
