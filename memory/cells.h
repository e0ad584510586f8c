// Cell allocation: the four free lists, segment carving, the start-up reset
// and the constructors of integers, floats, strings, streams and dcbs.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/staticdata.h"

// popnode for every other case: an empty list (a collection, new node
// space) or a damaged one (its warnings and repairs).
VK_MAY_EVAL Ref popnode_slow();
// A node: tag 30, active, car and cdr NIL. The common case, a sound free
// cell at the head of a list that is not empty, is decided inline from one
// read of the cell.
VK_MAY_EVAL inline Ref popnode() {
  MemoryState& m = SD.mem;
  if (m.node_count != 0 && m.node_head != NULLREF) {
    Ref cell = m.node_head;
    ArenaPtr<uint8_t> p = P(cell);
    uint16_t w;
    uint32_t a;
    std::memcpy(&w, p, 2);
    std::memcpy(&a, p + 2, 4);
    if ((w & TAG_MASK) == TAG_FREENODE && a == NIL) {
      m.node_count--;
      std::memcpy(&m.node_head, p + 6, 4);
      w = uint16_t((w & ~TAG_MASK) | ACTIVE_BIT | TAG_NODE);  // the marked bit kept
      std::memcpy(p, &w, 2);
      std::memcpy(p + 6, &a, 4);  // cdr NIL, as the car
      return cell;
    }
  }
  return popnode_slow();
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
