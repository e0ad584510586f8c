// Cell allocation: the four free lists, segment carving, the start-up reset
// and the constructors of integers, floats, strings, streams and dcbs.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/staticdata.h"

// popnode for every other case: an empty list (a collection, new node
// space) or a damaged one (its warnings and repairs).
VK_MAY_EVAL Ref popnode_slow();
// The collect-always build takes every node the slow way, which collects
// first.
#ifdef VESKAN_GC_STRESS
constexpr bool NODES_THE_SLOW_WAY = true;
#else
constexpr bool NODES_THE_SLOW_WAY = false;
#endif
// The common case of popnode, a free cell as the sweep and carving leave
// it (tag word 34 with every other bit clear, car NIL) at the head of a
// list that is not empty, recognised by comparing the cell's first six
// bytes with that picture: the cell taken off the list, its tag word as it
// lay there in *w and its fields left to the caller to write; null,
// nothing taken, in every other case. The list is the node free list's
// count and head, or a copy of them that a caller taking many nodes keeps
// while nothing else allocates (and puts back before anything else may).
// popnode_take_counted is the same for a caller that has made sure count
// is not 0 (one test for a run of nodes).
template <class Count, class Head>
inline Ref popnode_take_counted(Count& count, Head& head, uint16_t* w) {
  if (!NODES_THE_SLOW_WAY && head != NULLREF) {
    Ref cell = head;
    ArenaPtr<uint8_t> p = P(cell);
    constexpr uint32_t nil = NIL;
    constexpr uint32_t free_low = TAG_FREENODE | (nil << 16);  // tag word, car's low word
    constexpr uint16_t nil_high = uint16_t(nil >> 16);
    uint32_t low, next;
    uint16_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 2);
    if (low == free_low && high == nil_high) {
      count--;
      std::memcpy(&next, p + 6, 4);
      head = Ref(next);
      *w = TAG_FREENODE;
      return cell;
    }
  }
  return NULLREF;
}
template <class Count, class Head>
inline Ref popnode_take(Count& count, Head& head, uint16_t* w) {
  return count != 0 ? popnode_take_counted(count, head, w) : NULLREF;
}
inline Ref popnode_take(uint16_t* w) { return popnode_take(SD.mem.node_count, SD.mem.node_head, w); }
// A node: tag 30, active, car and cdr NIL. The fresh node's first six
// bytes are a constant, written as one.
VK_MAY_EVAL inline Ref popnode() {
  uint16_t w;
  Ref cell = popnode_take(&w);
  if (cell == NULLREF) return popnode_slow();
  ArenaPtr<uint8_t> p = P(cell);
  constexpr uint32_t nil = NIL;
  constexpr uint32_t node_low = uint32_t(ACTIVE_BIT) | TAG_NODE | (nil << 16);
  std::memcpy(p, &node_low, 4);
  std::memcpy(p + 6, &nil, 4);  // cdr NIL, as the car
  return cell;
}
void pushnode(Ref cell);
// A node free list kept in locals while many cells are pushed (the sweep,
// the carving of a segment), its head and count stored back at the end.
struct NodeList {
  Ref head;
  int32_t count;
};
// pushnode's work for cell c, whose tag word is at p, on such a list.
[[gnu::always_inline]] inline void push_free_node(NodeList& l, uint8_t* p, Ref c) {
  // The tag word and the car in one store (with two bytes that the cdr
  // then overwrites), then the cdr.
  const uint64_t freecell = TAG_FREENODE | uint64_t(NIL) << 16;
  const uint32_t next = l.head;
  std::memcpy(p, &freecell, 8);
  std::memcpy(p + 6, &next, 4);
  l.head = c;
  l.count++;
}
VK_MAY_EVAL Ref popatom();
void pushatom(Ref atom);
// pushatom without its three checks of the memory sentinel, for a caller
// that has found the sentinel intact and has written nothing it covers
// since (the sweep of atom space): the same bytes.
void pushatom_sentinel_intact(Ref atom);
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
