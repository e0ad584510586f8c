#!/usr/bin/env bash
# mkfields, which lists the fields and constants the layout digest of images
# is made of, on a header with every form the layout headers use: each
# record, each data member (several declarators, arrays, qualified and
# volatile types, after an access label), each integral constant and
# enumerator, and nothing from comments, texts, functions or member
# functions. A field planted in a record's padding is listed too.
set -u
build=$(readlink -f "$1")
. "$(dirname "$(readlink -f "$0")")/checks.sh"

header() {  # the fixture, with $1 as an extra member after the first
  cat <<EOT
// comment with struct Fake { int no; };
#pragma once
#include "x.h"
constexpr uint16_t PARA = 0x2800;   // a constant
constexpr uint32_t A = 1, B = mk(A) + 2;
constexpr Ref mk(int i) { return i; }
constexpr const char* TEXT = "struct { x; }";
enum Kind : uint8_t { K_ONE = 1, K_TWO, K_THREE = (4) };
namespace rec {
constexpr uint32_t OFF = 2, SIZE = 10;
enum Type : uint16_t { EVAL = 1, BREAK };
inline uint32_t get(Ref r) { return rd32(r, OFF); }
}  // namespace rec
struct Inner {
  void* buf[5];
};
struct Padded {
  uint16_t small;   /* padding follows */
$1
  Ref big;
  Ref a, b, c;
  char name[80], other[2 * 10];
  volatile uint16_t flag;
  dos::Handler handler;
  Inner inner;
  int get() const { return small; }
  static constexpr int N = 3;
 private:
  uint8_t last;
};
EOT
}
expected="CONSTANT(PARA)
CONSTANT(A)
CONSTANT(B)
CONSTANT(K_ONE)
CONSTANT(K_TWO)
CONSTANT(K_THREE)
CONSTANT(rec::OFF)
CONSTANT(rec::SIZE)
CONSTANT(rec::EVAL)
CONSTANT(rec::BREAK)
RECORD(Inner)
FIELD(Inner, buf)
RECORD(Padded)
FIELD(Padded, small)
@
FIELD(Padded, big)
FIELD(Padded, a)
FIELD(Padded, b)
FIELD(Padded, c)
FIELD(Padded, name)
FIELD(Padded, other)
FIELD(Padded, flag)
FIELD(Padded, handler)
FIELD(Padded, inner)
FIELD(Padded, last)"
listed() { "$build/mkfields" "$tmp/fixture.h" | grep -v '^//'; }

header "" >"$tmp/fixture.h"
got=$(listed)
want=$(grep -v '^@$' <<<"$expected")
[ "$got" = "$want" ] || fail "the fixture's list:
$got
--- expected
$want"
header "  uint16_t hidden;  // in the padding: the record's size stays" >"$tmp/fixture.h"
got=$(listed)
want=${expected/@/FIELD(Padded, hidden)}
[ "$got" = "$want" ] || fail "a field planted in the padding:
$got
--- expected
$want"
"$build/mkfields" "$tmp/none.h" >/dev/null 2>&1 && fail "a missing header is not refused"

[ "$failures" = 0 ] || exit 1
echo "layout fields test passed"
