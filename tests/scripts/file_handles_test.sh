#!/usr/bin/env bash
# File handles are given out again once closed: a session LOADs an empty
# file 70,000 times and reads 40,000 data from strings (each through a
# temporary file), more than there are handle numbers, and a LOAD and an
# RFRMSTR still work afterwards; no temporary file is left.
# Usage: file_handles_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; echo "--- screen (end):"; tail -n 30 screen; exit 1; }

# Under the relocation drill (which moves memory every few evaluations)
# the loops are a hundredth as long: they repeat the same calls, and at
# full length they would take minutes.
loads=70000 reads=40000
[ -n "${VESKAN_PC_DRILL:-}" ] && loads=700 reads=400
: >empty.l
echo '(SETQ LOADED (QUOTE YES))' >last.l
timeout 100 "$build/vkload" >raw 2>&1 <<EOF
(SETQ N 0)
(BLOCK NIL (LOOP (COND ((= N $loads) (RETURN N)))
  (LOAD "empty.l") (SETQ N (+ N 1))))
(LOAD "last.l")
LOADED
(SETQ N 0)
(BLOCK NIL (LOOP (COND ((= N $reads) (RETURN N)))
  (RFRMSTR "(A B)") (SETQ N (+ N 1))))
(RFRMSTR "(C D)")
(EXIT 7)
EOF
status=$?
tr -d '\r' <raw >screen
[ "$status" = 7 ] || fail "the session ended with $status"
grep -q -i "unable to open\|can't create" screen && fail "an open was refused"
for want in "$loads  " "YES " "$reads  " "(C D ) "; do
  grep -q -x -F -- "$want" screen || fail "no line [$want]"
done
left=$(ls | grep -v -x -e empty.l -e last.l -e raw -e screen)
[ -z "$left" ] || fail "files left: $left"
exit 0
