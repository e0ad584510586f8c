#!/usr/bin/env bash
# cmake --install puts vkload, veskan and vkinit.l into PREFIX/bin, and the
# installed vkload, run from another directory, starts the installed veskan,
# which reads the installed initialisation file.
# Usage: install_test.sh BUILD_DIR (CMAKE_COMMAND names cmake, default cmake)
set -u
build=$(readlink -f "$1")
cmake=${CMAKE_COMMAND:-cmake}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$tmp/install.log")"
for f in vkload veskan; do
  [ -x "$tmp/prefix/bin/$f" ] || fail "$f not installed as a program"
done
cmp -s "$build/vkinit.l" "$tmp/prefix/bin/vkinit.l" || fail "vkinit.l not installed"

# Elsewhere, with no vkinit.l in the working directory: the installed file
# is read (a line added to it shows that it was this one) and binds the
# builtins.
mkdir "$tmp/elsewhere"
echo "(SETQQ FROM-INSTALLED-FILE YES)" >>"$tmp/prefix/bin/vkinit.l"
screen=$(cd "$tmp/elsewhere" && printf "FROM-INSTALLED-FILE\n(CAR (CDR '(1 ANSWER)))\n" |
  timeout 60 "$tmp/prefix/bin/vkload" | tr -d '\r')
status=$?
[ $status = 0 ] || fail "installed vkload ended with status $status"
grep -q "unable to read" <<<"$screen" && fail "vkinit.l not found beside veskan: $screen"
grep -q "^YES" <<<"$screen" || fail "the installed vkinit.l was not read: $screen"
grep -q "^ANSWER" <<<"$screen" || fail "no answer from the installed programs: $screen"
exit 0
