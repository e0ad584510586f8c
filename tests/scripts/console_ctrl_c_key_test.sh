#!/usr/bin/env bash
# Ctrl-C typed at a terminal while the console awaits a key is a key like
# any other (ignored by line input), not an interrupt: after a Ctrl-C at a
# break-loop prompt the next expression runs. Ctrl-C during an evaluation
# still stops it and restarts the break loop.
# Usage: console_ctrl_c_key_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
# Each Ctrl-C at a prompt comes a moment after the prompt is shown, as a
# person's would.
timeout 120 "$build/tests/pty_keys" "$build/vkload" \
  'wait:->' $'type:(CAR 5)\r' 'wait:<1 >: ' \
  'pause:200' $'type:\x03' 'pause:200' $'type:(+ 1 2)\r' $'wait:\n3 ' 'wait:<1 >: ' \
  $'type:(LOOP 0)\r' 'pause:300' $'type:\x03' 'wait:<1 >: ' \
  $'type:\'STILL-HERE\r' 'wait:STILL-HERE ' 'wait:<1 >: ' \
  'pause:200' $'type:\x03' 'pause:200' $'type:(EXIT)\r'
