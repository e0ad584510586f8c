// Cell allocation: the four free lists, segment carving, the start-up reset
// and the constructors of integers, floats, strings, streams and dcbs.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/staticdata.h"

// popnode for every other case: an empty list (a collection, new node
// space) or a damaged one (its warnings and repairs).
VK_MAY_EVAL Ref popnode_slow();
// The common case of popnode, a sound free cell at the head of a list that
// is not empty, decided from one read of the cell: the cell taken off the
// list, its tag word as it lay there in *w and its fields left to the
// caller to write; null, nothing taken, in every other case. The list is
// the node free list's count and head, or a copy of them that a caller
// taking many nodes keeps while nothing else allocates (and puts back
// before anything else may).
template <class Count, class Head>
inline Ref popnode_take(Count& count, Head& head, uint16_t* w) {
  if (count != 0 && head != NULLREF) {
    Ref cell = head;
    ArenaPtr<uint8_t> p = P(cell);
    uint32_t a, next;
    std::memcpy(w, p, 2);
    std::memcpy(&a, p + 2, 4);
    if ((*w & TAG_MASK) == TAG_FREENODE && a == NIL) {
      count--;
      std::memcpy(&next, p + 6, 4);
      head = Ref(next);
      return cell;
    }
  }
  return NULLREF;
}
inline Ref popnode_take(uint16_t* w) { return popnode_take(SD.mem.node_count, SD.mem.node_head, w); }
// A node: tag 30, active, car and cdr NIL.
VK_MAY_EVAL inline Ref popnode() {
  uint16_t w;
  Ref cell = popnode_take(&w);
  if (cell == NULLREF) return popnode_slow();
  ArenaPtr<uint8_t> p = P(cell);
  w = uint16_t((w & ~TAG_MASK) | ACTIVE_BIT | TAG_NODE);  // the marked bit kept
  const uint32_t nil = NIL;
  std::memcpy(p, &w, 2);
  std::memcpy(p + 6, &nil, 4);  // cdr NIL, as the car
  return cell;
}
void pushnode(Ref cell);
VK_MAY_EVAL Ref popatom();
void pushatom(Ref atom);
VK_MAY_EVAL Ref poplatm();
void pushlatm(Ref atom);
VK_MAY_EVAL Ref POPCB();
void pushcb(Ref block);
VK_MAY_EVAL int GETCHUNK(int type);
VK_MAY_EVAL int allocseg(int type, int n);
VK_MAY_EVAL void INITSTOR();

// A fresh integer cell (active, the node's marked bit kept, cdr NIL).
VK_MAY_EVAL inline Ref mkinteger(int32_t v) {
  Ref c = popnode();
  ArenaPtr<uint8_t> p = P(c);
  uint16_t w;
  std::memcpy(&w, p, 2);
  w = uint16_t((w & ~TAG_MASK) | TAG_INTEGER);
  std::memcpy(p, &w, 2);
  std::memcpy(p + 2, &v, 4);
  return c;
}
VK_MAY_EVAL Ref mkfloat(double d);
VK_MAY_EVAL Ref mkstring(int32_t n);  // room for n characters and a NUL; text zeroed
VK_MAY_EVAL Ref mkstream();           // control block cleared over 348 bytes, tag 29
