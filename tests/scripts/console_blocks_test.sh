#!/usr/bin/env bash
# Console input and output that are not a terminal go in blocks: a 10 MB
# typed line through a pipe takes well under the seconds of processor time
# it took byte by byte, with the same screen; and a command run with "!" still reads exactly
# the input after its line, from a pipe and from a file, because what the
# interpreter read ahead is given back.
# Usage: console_blocks_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

# 1. The long line: the line-length message once, the rest of the line
#    thrown away up to its end, then the next form is read and evaluated.
#    Byte by byte this took about 25 s.
python3 -c "import sys; sys.stdout.write('A' * 10000000 + '\n(QUOTE DONE)\n')" >long.in
# The processor time of the run (user and system, the interpreter's
# included) is measured: unlike the time on the clock it does not grow when
# other programs keep the machine busy, and byte by byte it was nearly all
# system time.
TIMEFORMAT='%3U %3S'
cpu=$( { time "$build/vkload" <long.in 2>long.err | tr -d '\r' >long.out; } 2>&1 )
ms=$(tail -n 1 <<<"$cpu" | awk '{ printf "%d", ($1 + $2) * 1000 }')
[ "$ms" -lt 10000 ] || fail "10 MB line took $ms ms of processor time"
n=$(grep -c -F 'Your input was longer than 79 characters. Repeat:' long.out)
[ "$n" -eq 1 ] || fail "line-length message $n times"
tail -n 8 long.out | grep -q -x -F -- '(QUOTE DONE)' || fail "the form after the long line was not read"
tail -n 8 long.out | grep -q '^DONE $' || fail "the form after the long line was not evaluated"

# 2. "!" runs a command that reads five bytes of the same input; the
#    interpreter goes on after them.
printf '!head -c 5\nABCDE(QUOTE X)\n' >cmd.in
expect=$(printf '\n->!head -c 5\nABCDE\n')
for how in pipe file; do
  if [ $how = pipe ]; then cat cmd.in | "$build/vkload" >cmd.out; else "$build/vkload" <cmd.in >cmd.out; fi
  screen=$(tr -d '\r' <cmd.out)
  case "$screen" in *"$expect"*) ;; *) fail "$how: the command did not read its bytes: $screen" ;; esac
  case "$screen" in *'->(QUOTE X)'*X*) ;; *) fail "$how: the input after the command was lost: $screen" ;; esac
done
echo "console blocks: all passed"
