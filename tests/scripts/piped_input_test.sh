#!/usr/bin/env bash
# Console input from a pipe or a file, and files that have no data yet:
# 1. a piped line longer than the console takes: the message, and the rest
#    of that input line is thrown away (no fragment of it runs);
# 2. input that ends in a break loop ends with 2, at the top level with 0;
# 3. the last line is read without a line end, from a pipe and a file;
# 4. LOAD of a named pipe without a writer waits, and Ctrl-C in the break
#    loop stops the wait; with a writer LOAD reads what it writes; RESTORE
#    of one is refused at once (an image is read at its positions); a named
#    pipe as vkinit.l waits too, until Ctrl-C; vkload names one and ends.
# Usage: piped_input_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
work=$(mktemp -d)
. "$(dirname "$(readlink -f "$0")")/session.sh"
cd "$work" || exit 1
failures=0
check() { echo "FAIL: $*"; failures=$((failures + 1)); }

# piped NAME STATUS INPUT: vkload reading INPUT from a pipe; the screen
# (no carriage returns) in NAME.out, and the exit status must be STATUS.
piped() {
  printf '%s' "$3" | timeout 60 "$build/vkload" 2>&1 | tr -d '\r' >"$1.out"
  local got=${PIPESTATUS[1]}
  [ "$got" = "$2" ] || check "$1: exit status $got, expected $2"
}
shows() { grep -q -x -F -- "$2" "$1.out" || check "$1: no line [$2]"; }

# ---- 1. Over-long lines ----------------------------------------------------
pad=$(printf '%*s' 60 '')
piped long 0 "(SETQ Q 1)
(SETQ Q 3)$pad(SETQ Q 2))
Q
(STRLEN \"ab$pad$(printf '%*s' 8 '')\")
(SETQ R 1)
'AFTER
"
[ "$(grep -c -F 'Your input was longer than 79 characters. Repeat:' long.out)" = 2 ] ||
  check "long: not one message per long line"
shows long "1  "
shows long "AFTER "
grep -q -F '"***> EVAL: variable " R' long.out && check "long: the line after a leftover quote was swallowed"

# ---- 2. The end of input -------------------------------------------------------
piped inbreak 2 $'(CAR 5)\n'
piped nested 2 $'(CAR 5)\n(CDR 5)\n'
# A break loop left by a throw to a catch outside it (with a break label,
# so that the break frame does not take the throw itself).
piped left 0 $'(STATUS 9 (QUOTE BRK))\n(CATCH (QUOTE OUT) (CAR 5))\n(THROW OUT 1)\n'
piped toplevel 0 $'(CAR (QUOTE (A)))\n'

# ---- 3. The last line without a line end ----------------------------------------
piped noeol 0 '(PRINC "hi")'
grep -q '^hi' noeol.out || check "piped: the last line was not read"
printf '(PRINC "from file")' >noeol.in
timeout 60 "$build/vkload" <noeol.in 2>&1 | tr -d '\r' >file.out
grep -q '^from file' file.out || check "file: the last line was not read"

# ---- 4. Named pipes ---------------------------------------------------------------
mkfifo ff
start fifo
send "(CDR 5)"
wait_for "<1 >: " 1
send '(LOAD "ff")'
wait_open "$work/ff"
interrupt
wait_for "<1 >: " 2
# An image must be read at its positions: a named pipe is refused at once.
send '(RESTORE "ff")'
wait_for "<2 >: " 1
send '(LOAD "ff")'
wait_open "$work/ff"
echo '(SETQ FROM-PIPE (QUOTE YES))' >ff
send 'FROM-PIPE'
wait_for "YES " 1
send '(EXIT 6)'
exec 3>&-
wait "$pid"
st=$?
[ "$st" = 6 ] || check "fifo: vkload ended with $st"

timeout 60 "$build/vkload" ff >vkload.out 2>&1 </dev/null
st=$?
[ "$st" = 1 ] || check "vkload ff: status $st"

# vkinit.l a named pipe without a writer: start-up waits; Ctrl-C ends the
# wait (the read of it is abandoned), and the interpreter starts without it.
mkdir init && mkfifo init/vkinit.l
cd init || exit 1
start init
wait_open "$work/init/vkinit.l"
interrupt
wait_for "***> READER: error in input stream, aborting read." 1
wait_for "->" 1
exec 3>&-  # nothing is bound, not even EXIT: the input ends at the top level
wait "$pid"
st=$?
[ "$st" = 0 ] || check "vkinit.l: vkload ended with $st"

[ "$failures" = 0 ] && exit 0
echo "$failures failure(s)"
exit 1
