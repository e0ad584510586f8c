#!/usr/bin/env bash
# Ctrl-C (SIGINT to the program's process group, as a terminal sends it)
# while an evaluation runs: inside a break loop it aborts the evaluation and
# restarts that break loop (the endless print of a circular list and a
# LOOP of atoms too); a catch with the label NIL receives it; with neither
# it has no visible effect and the evaluation goes on.
# Usage: toplevel_interrupt_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
work=$(mktemp -d)
. "$(dirname "$(readlink -f "$0")")/session.sh"
cd "$work" || exit 1

# 1. In a break loop: the running loop is aborted, the break loop restarts.
start inbreak
send "(CDR 5)"
wait_for "<1 >: " 1
send "$(looping LOOP1)"
wait_file LOOP1
interrupt
wait_for "<1 >: " 2
[ "$(count '***> CDR: argument is atomic.')" -eq 2 ] || fail "message not printed again"
# A catch of NIL inside the break loop takes the interrupt first (value T).
send "(CATCH NIL $(looping LOOP2))"
wait_file LOOP2
interrupt
wait_for "<1 >: " 3
tr -d '\r' <"$screen" | grep -q -x "T  " || fail "the catch did not receive T"
# Printing a circular list never ends either, nor a LOOP of atoms, which
# evaluates no list; Ctrl-C stops both.
send "(SETQ C (LIST 1))"
send "(RPLACD C C)"
sleep 0.2
interrupt
wait_for "<1 >: " 5
send "(LOOP 0)"
sleep 0.2
interrupt
wait_for "<1 >: " 6
send "'STILL-HERE"
wait_for "STILL-HERE " 1
exec 3>&-
wait "$pid"
st=$?
[ "$st" = 2 ] || fail "vkload ended with status $st, not 2 (its input ended in a break loop)"

# 2. No break loop, no catch: nothing happens, the loop keeps running.
start toplevel
send "$(looping LOOP3)"
wait_file LOOP3
before=$(wc -c <"$screen")
interrupt
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended on Ctrl-C"
[ "$(wc -c <"$screen")" -eq "$before" ] || fail "Ctrl-C changed the screen"
kill -KILL -- "-$pid"
wait "$pid" 2>/dev/null
exec 3>&-
echo "PASS"
