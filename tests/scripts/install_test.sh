#!/usr/bin/env bash
# cmake --install puts vkload and veskan into PREFIX/bin and vkinit.l with
# the Lisp libraries into PREFIX/share/veskan. The installed vkload, run
# from another directory, starts the installed veskan, which looks for
# vkinit.l in the current directory, then beside itself, then in
# ../share/veskan beside itself.
# Usage: install_test.sh BUILD_DIR (CMAKE_COMMAND names cmake, default cmake)
set -u
build=$(readlink -f "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
cmake=${CMAKE_COMMAND:-cmake}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$tmp/install.log")"
for f in vkload veskan; do
  [ -x "$tmp/prefix/bin/$f" ] || fail "$f not installed as a program"
done
share=$tmp/prefix/share/veskan
cmp -s "$build/vkinit.l" "$share/vkinit.l" || fail "vkinit.l not installed in share/veskan"
[ -e "$tmp/prefix/bin/vkinit.l" ] && fail "vkinit.l installed in bin"
for l in "$src"/lib/*.l; do
  [ -e "$l" ] || continue
  cmp -s "$l" "$share/$(basename "$l")" || fail "$(basename "$l") not installed in share/veskan"
done

# Which vkinit.l the installed programs read, from a directory of their
# own: each candidate sets WHICH to its place.
mkdir "$tmp/elsewhere"
which_read() {
  (cd "$tmp/elsewhere" && printf "WHICH\n(CAR (CDR '(1 ANSWER)))\n" |
    timeout 60 "$tmp/prefix/bin/vkload" | tr -d '\r')
}
echo "(SETQQ WHICH SHARE)" >>"$share/vkinit.l"
screen=$(which_read)
grep -q "unable to read" <<<"$screen" && fail "vkinit.l not found in share/veskan: $screen"
grep -q "^SHARE" <<<"$screen" || fail "the installed vkinit.l was not read: $screen"
grep -q "^ANSWER" <<<"$screen" || fail "no answer from the installed programs: $screen"

{ cat "$build/vkinit.l"; echo "(SETQQ WHICH BIN)"; } >"$tmp/prefix/bin/vkinit.l"
grep -q "^BIN" <<<"$(which_read)" || fail "a vkinit.l beside veskan was not read first"
{ cat "$build/vkinit.l"; echo "(SETQQ WHICH HERE)"; } >"$tmp/elsewhere/vkinit.l"
grep -q "^HERE" <<<"$(which_read)" || fail "the current directory's vkinit.l was not read first"
exit 0
