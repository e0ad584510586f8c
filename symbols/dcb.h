// Directory control blocks: the per-directory index of the hanger chain by
// initial letter, kept in step with every insertion and removal.
//
// Names whose first byte is above "Z" (lower-case initials, brackets, high
// characters) sort after every other name, so a bucket that mixed them with
// upper-case names would not lie together in the chain. Such names are kept
// out of the index: they all follow the last indexed name, and a lookup of
// one starts from the position before the last bucket.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// Bucket 0-25 of a name's first byte.
int bucket(uint8_t c);
// True when names starting with c are indexed by bucket.
inline bool indexed_initial(uint8_t c) { return c <= 'Z'; }

// A fresh, empty dcb for directory d.
VK_MAY_EVAL Ref mkdcb(Ref d);
// Starting point of a lookup of name in directory d:
//  0: *out is the first symbol of the bucket and has this name;
// -1: the name sorts before the bucket's first name, *out is where it goes;
//  1: scan onward from the position *out.
// A directory whose dcb link is bad gives 0 with *out = null.
int INITPTR(const char* name, Ref d, Ref* out);
// Brings d's dcb up to date after a hanger node was inserted after pos.
void UPDTDCB(Ref d, Ref pos);
// Unhooks s from its parent's chain: T, or NIL when it is not there.
Ref UNHANG(Ref s);
// The dcb of directory d when its link leads to a dcb, else null.
Ref dcb_of(Ref d);
