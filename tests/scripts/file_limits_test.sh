#!/usr/bin/env bash
# A file-size limit set on the running interpreter (prlimit) is a full
# disk, not the end of the session: SAVE gives its message and NIL and the
# earlier image stays as it was, RFRMSTR warns and gives NIL, OPEN for
# output still makes its empty file, an escape that needs the swap file is
# refused before the command runs, and no temporary file is left.
# Usage: file_limits_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
work=$(mktemp -d)
cd "$work" || exit 1
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; tr -d '\r' <screen; exit 1; }

# The screen goes through a pipe: the limit applies to files, and the
# screen must not be one of them.
mkfifo in
"$build/vkload" <in > >(cat >screen) 2>&1 &
pid=$!
exec 3>in
send() { printf '%s\n' "$1" >&3; }
count() { tr -d '\r' <screen | grep -c -F -x -- "$1"; }
wait_for() {  # text (a whole line), times
  local i
  for i in $(seq 600); do
    [ "$(count "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "waited for $2 x '$1'"
}
# The limit applies from now on to the interpreter (vkload's child); the
# hard limit stays, so that it can be raised again.
veskan=
for i in $(seq 600); do
  veskan=$(pgrep -P "$pid" -x veskan) && break
  sleep 0.05
done
[ -n "$veskan" ] || fail "no interpreter started"
limit() { prlimit --pid "$veskan" --fsize="$1": || fail "prlimit refused $1"; }

send '(SETQ S (STRCAT "abcdefghij" "klmnopqrstuvwxyz"))'
send '(SAVE "x.img")'
wait_for 'T  ' 1
before=$(md5sum <x.img)
limit 100000
send '(SAVE "x.img")'
wait_for '***> SAVE: unable to write out s-expression space.' 1
wait_for 'NIL  ' 1
[ "$(md5sum <x.img)" = "$before" ] || fail "the earlier image changed"
limit 5
send '(RFRMSTR "(A B C D E F G)")'
wait_for '***> RFRMSTR(): can'"'"'t create file.' 1
send '(OPEN "o.txt" :DIRECTION :OUTPUT)'
wait_for 'o.txt ' 1
[ -f o.txt ] || fail "OPEN made no file"
limit 10000
send '(SHELL "echo ran >ran.txt" 266240)'
wait_for '***> OS_EXEC: can'"'"'t create swap file.' 1
wait_for '***> SHELL: unable to allocate enough RAM.' 1
send 'S'
wait_for '"abcdefghijklmnopqrstuvwxyz" ' 2
[ -e ran.txt ] && fail "the command ran without its memory saved"
limit unlimited
send '(RFRMSTR "(A B C D E F G)")'
wait_for '(A B C D E F G ) ' 1
send '(EXIT 4)'
exec 3>&-
wait "$pid"
status=$?
pid=
[ "$status" = 4 ] || fail "the session ended with $status, not through (EXIT 4)"
left=$(ls | grep -v -x -e in -e screen -e x.img -e o.txt)
[ -z "$left" ] && exit 0
fail "files left: $left"
