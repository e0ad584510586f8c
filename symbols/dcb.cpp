// Directory control blocks: bucket function, mkdcb, INITPTR, UPDTDCB and
// UNHANG.
#include "symbols/dcb.h"
#include "core/upcalls.h"
#include "memory/cells.h"
#include "symbols/strings.h"

namespace {

constexpr int LAST = dcb::BUCKETS - 1;

// A reference that can be read as a block without leaving the arena.
bool in_arena(Ref r, uint32_t bytes) { return r != NULLREF && linear(r) + bytes <= ARENA_SIZE; }

bool is_hanger(Ref r) { return in_arena(r, NODE_SIZE) && tag(r) == TAG_HANGER; }

// Name of the symbol a hanger node holds ("" when it holds none).
const char* hangname(Ref h) {
  Ref s = car(h);
  return in_arena(s, atom::SIZE) && tag(s) == TAG_SYMBOL ? textof(s) : "";
}

// Bucket of an indexed hanger node's name, or -1 for an unindexed one.
int indexed_bucket(Ref h) {
  uint8_t c = uint8_t(hangname(h)[0]);
  return indexed_initial(c) ? bucket(c) : -1;
}

void seal(Ref b) { integset(b, dcb::USED_BYTES); }

}  // namespace

int bucket(uint8_t c) {
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
  if (c < 'A') return 0;
  if (c > 'Z') return LAST;
  return c - 'A';
}

Ref mkdcb(Ref d) {
  Ref b = POPCB();
  set_tag(b, TAG_DCB);
  for (int k = 0; k < dcb::BUCKETS; k++) {
    dcb::set_first(b, k, NULLREF);
    dcb::set_before(b, k, d);
  }
  dcb::set_head(b, NULLREF);
  dcb::set_tail(b, NULLREF);
  seal(b);
  return b;
}

Ref dcb_of(Ref d) {
  Ref b = atom::dcb(d);
  return in_arena(b, dcb::USED_BYTES) && tag(b) == TAG_DCB ? b : NULLREF;
}

int INITPTR(const char* name, Ref d, Ref* out) {
  uint8_t c = uint8_t(name[0]);
  int k = bucket(c);
  Ref b = atom::dcb(d);
  if (!in_arena(b, dcb::USED_BYTES)) {
    printstr("***> INITPTR(): bad dcb link in directory.\n");
    *out = NULLREF;
    return 0;
  }
  if (!integchk(b, dcb::USED_BYTES)) printstr("***> INITPTR(): dcb corrupted.\n");
  if (tag(b) != TAG_DCB) {
    printstr("***> INITPTR(): bad dcb link in directory.\n");
    *out = NULLREF;
    return 0;
  }
  // Unindexed names follow every indexed one: scan from before the last
  // bucket, which precedes every name that can be smaller.
  if (!indexed_initial(c)) {
    *out = dcb::before(b, LAST);
    return 1;
  }
  Ref f = dcb::first(b, k);
  if (f == NULLREF) {
    *out = dcb::before(b, k);
    return 1;
  }
  Ref s = in_arena(f, NODE_SIZE) ? car(f) : NULLREF;
  if (!in_arena(s, atom::SIZE) || tag(s) != TAG_SYMBOL) printstr("***> INITPTR(): directory bashed.\n");
  int cmp = textcmp(name, in_arena(s, atom::SIZE) && tag(s) == TAG_SYMBOL ? textof(s) : "");
  if (cmp == 0) {
    *out = s;
    return 0;
  }
  *out = dcb::before(b, k);
  return cmp > 0 ? 1 : -1;
}

void UPDTDCB(Ref d, Ref pos) {
  Ref b = atom::dcb(d);
  if (!in_arena(b, dcb::USED_BYTES)) {
    printstr("***> UPDTDCB(): bad directory link.\n");
    return;
  }
  if (!integchk(b, dcb::USED_BYTES)) printstr("***> UPDTDCB(): dcb corrupted.\n");
  // A block that is not a dcb is left alone: writing into it would damage
  // whatever it really is.
  if (tag(b) != TAG_DCB) {
    printstr("***> UPDTDCB(): bad directory link.\n");
    return;
  }
  Ref h;
  if (pos == d) {
    h = atom::value(d);
    dcb::set_head(b, h);
  } else if (is_hanger(pos)) {
    h = cdr(pos);
  } else {
    printstr("***> UPDTDCB(): bad position argument.\n");
    seal(b);
    return;
  }
  if (!is_hanger(h)) {
    seal(b);
    return;
  }
  int k = indexed_bucket(h);
  if (k >= 0) {
    for (int j = k + 1; j < dcb::BUCKETS && dcb::before(b, j) == pos; j++) dcb::set_before(b, j, h);
    Ref f = dcb::first(b, k);
    if (f == NULLREF || cdr(h) == f) dcb::set_first(b, k, h);
  }
  if (cdr(h) == NIL) dcb::set_tail(b, h);
  seal(b);
}

Ref UNHANG(Ref s) {
  s = dynamic_of(s);
  Ref d = atom::parent(s);
  if (!in_arena(d, atom::SIZE) || tag(d) != TAG_SYMBOL || is_lexical(d)) return NIL;
  Ref p = d, c = atom::value(d);
  while (is_hanger(c) && car(c) != s) {
    p = c;
    c = cdr(c);
  }
  if (!is_hanger(c)) return NIL;
  Ref n = cdr(c);
  if (p == d)
    atom::set_value(d, n);
  else
    set_cdr(p, n);
  set_tag(c, TAG_NODE);
  set_cdr(c, NIL);

  Ref b = dcb_of(d);
  if (b == NULLREF) return T;
  int k = indexed_bucket(c);
  if (k >= 0) {
    if (dcb::first(b, k) == c) dcb::set_first(b, k, is_hanger(n) && indexed_bucket(n) == k ? n : NULLREF);
    for (int j = k + 1; j < dcb::BUCKETS && dcb::before(b, j) == c; j++) dcb::set_before(b, j, p);
  }
  if (dcb::head(b) == c) dcb::set_head(b, is_hanger(n) ? n : NULLREF);
  if (dcb::tail(b) == c) dcb::set_tail(b, p != d ? p : NULLREF);
  seal(b);
  return T;
}
