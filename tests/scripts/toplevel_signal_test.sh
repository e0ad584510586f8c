#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGQUIT while the output goes to a pipe: the text
# printed since the last key read still reaches the pipe, and the program
# ends by the signal (a shell sees 128 + its number). Sent to the whole job,
# as a terminal or the shell sends it, and to the interpreter alone.
# Usage: toplevel_signal_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
ulimit -c 0  # SIGQUIT would leave a core

# Runs vkload with its output going to a pipe, has it print and loop, sends
# the signal to the job or to veskan alone; checks the text that came
# through the pipe and vkload's exit status: 128 + the signal's number either
# way, its own or its interpreter's.
check() {
  local sig=$1 target=$2 want=$3
  rm -f in pipe out STARTED
  mkfifo in pipe
  cat pipe >out &
  local reader=$!
  set -m
  "$build/vkload" <in >pipe 2>&1 &
  local vk=$!
  set +m
  exec 3>in
  # The symbol is read in upper case: the echo of the line does not match.
  # The file made after the printing shows that the text is in the console's
  # buffer (the output to a pipe is written out at the next read or the end).
  printf '(TAGBODY (PRINC (QUOTE before-the-signal))\n(CLOSE (OPEN "STARTED" :DIRECTION :OUTPUT)) A (GO A))\n' >&3
  local veskan="" i
  for i in $(seq 600); do
    veskan=$(pgrep -P "$vk" -x veskan)
    [ -n "$veskan" ] && break
    sleep 0.05
  done
  [ -n "$veskan" ] || { echo "FAIL: veskan did not start"; exit 1; }
  for i in $(seq 600); do
    [ -e STARTED ] && break
    sleep 0.05
  done
  [ -e STARTED ] || { echo "FAIL: the expression did not run"; cat out; exit 1; }
  if [ "$target" = job ]; then kill "-$sig" -- "-$vk"; else kill "-$sig" "$veskan"; fi
  wait "$vk" 2>/dev/null
  local status=$?
  exec 3>&-
  wait "$reader"
  grep -q -F "BEFORE-THE-SIGNAL" out || { echo "FAIL: SIG$sig to $target: the output was lost"; cat out; exit 1; }
  [ "$status" -eq "$want" ] || { echo "FAIL: SIG$sig to $target: vkload ended with $status, not $want"; exit 1; }
}

check TERM job $((128 + 15))
check HUP job $((128 + 1))
check QUIT job $((128 + 3))
check TERM veskan $((128 + 15))
check HUP veskan $((128 + 1))
check QUIT veskan $((128 + 3))
echo "PASS"
