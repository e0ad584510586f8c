#!/usr/bin/env bash
# Reads abandoned by a transfer of control release their streams, and no
# input keeps the reader from Ctrl-C or from the end of a file:
# 1. inside one break loop, 40 reads of RFRMSTR and 40 LOADs left by each
#    of THROW, RETURN, GO and the error label, and 260 reads left with a
#    lexical level open: afterwards RFRMSTR and OPEN still find free
#    streams, no temporary file is left and the program did not end;
# 2. LOAD of /dev/zero (NUL bytes without end) and an RFRMSTR whose read
#    loops are stopped by Ctrl-C inside a break loop, their streams and
#    files released; a file of 1 MB of NUL bytes loads to its end.
# Usage: reader_release_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
work=$(mktemp -d)
. "$(dirname "$(readlink -f "$0")")/session.sh"
cd "$work" || exit 1

echo "(THROW Q 1)" >throw.l
echo "(RETURN 2)" >return.l
echo "(GO E)" >go.l
echo "(CDR 5)" >error.l
# 18 streams: with the load's own, every file stream there is.
for i in $(seq 18); do echo '(SETQ S (OPEN "throw.l"))'; done >open18.l
head -c 1048576 /dev/zero >zeros.l

# 1. Every way out of a read, forty times each.
{
  echo "(CDR 5)"
  for i in $(seq 40); do
    echo '(CATCH (QUOTE Q) (RFRMSTR "#.(THROW Q 1)"))'
    echo '(CATCH (QUOTE Q) (LOAD "throw.l"))'
    echo '(BLOCK B (RFRMSTR "#.(RETURN 2)"))'
    echo '(BLOCK B (LOAD "return.l"))'
    echo '(TAGBODY (RFRMSTR "#.(GO E)") E)'
    echo '(TAGBODY (LOAD "go.l") E)'
  done
  echo "(STATUS 13 (QUOTE EL))"
  for i in $(seq 40); do
    echo '(CATCH (QUOTE EL) (RFRMSTR "#.(CDR 5)"))'
    echo '(CATCH (QUOTE EL) (LOAD "error.l"))'
  done
  echo "(STATUS 13 NIL)"
  # A read left after a read-macro element leaves no lexical level open:
  # 255 such levels would end the program.
  for i in $(seq 260); do echo '(CATCH (QUOTE Q) (RFRMSTR "(RMACRO A #.(THROW Q 1))"))'; done
  echo '(RFRMSTR "ABC")'
  echo '(LOADV "open18.l")'
} >abandon.in
screen=$work/abandon.screen
# The input ends in the break loop: status 2.
timeout 60 "$build/vkload" <abandon.in >"$screen" 2>&1
st=$?
[ "$st" = 2 ] || fail "vkload ended with status $st"
grep -q "max # of streams" "$screen" && fail "streams left open"
grep -q "exceeded maximum lexical level" "$screen" && fail "lexical levels left open"
tr -d '\r' <"$screen" | grep -q -x "ABC " || fail "RFRMSTR failed after the abandoned reads"
[ "$(tr -d '\r' <"$screen" | grep -c -x "throw.l")" -eq 18 ] || fail "OPEN failed after the abandoned reads"
ls TMP* >/dev/null 2>&1 && fail "temporary files left: $(ls TMP*)"

# 2. Ctrl-C inside a break loop stops a read that never ends.
start endless
send "(CDR 5)"
wait_for "<1 >: " 1
send '(LOAD "/dev/zero")'
wait_open /dev/zero
interrupt
wait_for "<1 >: " 2
send '(RFRMSTR "#.(TAGBODY A (GO A))")'
wait_file 'TMP*'
interrupt
wait_for "<1 >: " 3
send '(LOADV "open18.l")'
wait_for "throw.l" 18
ls TMP* >/dev/null 2>&1 && fail "temporary file left: $(ls TMP*)"
send '(LOADV "zeros.l")'
wait_for "T  " 2
exec 3>&-
wait "$pid"
st=$?
[ "$st" = 2 ] || fail "vkload ended with status $st"
grep -q "max # of streams" "$screen" && fail "streams left open"
echo "PASS"
