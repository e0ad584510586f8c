#!/usr/bin/env bash
# A deep native recursion is recorded by one process and resumed by another.
set -u
build=$(readlink -f "$1")
prog=$build/tests/nstack_resume
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out=$("$prog" save "$tmp/ctx") || fail "recording process ended with $?: $out"
grep -q "^recorded at depth 2000" <<<"$out" || fail "recording: $out"
grep -q "back on the host" <<<"$out" && fail "recording process went on: $out"

out=$("$prog" resume "$tmp/ctx") || fail "resuming process ended with $?: $out"
expected="unwound 2000 levels, sum 14009001 (right)
transfer target reached after the resume
back on the host stack, status 0"
[ "$out" = "$expected" ] || fail "resume gave:
$out"

# A second resume of the same file works the same: nothing of the first
# resuming process is needed.
out2=$("$prog" resume "$tmp/ctx") || fail "second resume ended with $?"
[ "$out2" = "$expected" ] || fail "second resume gave: $out2"
echo ok
