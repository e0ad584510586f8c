// Value protection and the stack margins: every layer that keeps values on
// the argument stack or goes deeper uses these (defined in core/stack.cpp).
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/staticdata.h"
#include "dos/nativestack.h"

// Keeps a new value alive for the caller: checks the memory sentinel,
// pushes x on the argument stack (symbols and nulls aside) and clears the
// active bit of what it reaches; returns x. protect_inline (below) is the
// same, expanded in place for the evaluator's own hot paths.
Ref protect(Ref x);
// Clears the active bit of x and of everything newly allocated it reaches:
// the walk through structure.
void DEACTIVE_walk(Ref x);
// Objects whose deactivation reaches nothing further.
constexpr uint64_t DEACTIVE_LEAF_TAGS = (1ull << TAG_FLOAT) | (1ull << TAG_INTEGER) |
                                        (1ull << TAG_STRING) | (1ull << TAG_STREAM) |
                                        (1ull << TAG_DCB) | (1ull << TAG_FRAME);
// Clears the active bit of x and of everything it reaches. Most values it
// is handed are inactive already, and most active ones are fresh numbers:
// both cases are decided here, from one read of the tag word.
inline void DEACTIVE(Ref x) {
  if (x == NULLREF) return;
  uint8_t* p = P(x);
  uint16_t w;
  std::memcpy(&w, p, 2);
  if (!(w & ACTIVE_BIT)) return;
  if ((DEACTIVE_LEAF_TAGS >> (w & TAG_MASK)) & 1) {
    w = uint16_t(w & ~ACTIVE_BIT);
    std::memcpy(p, &w, 2);
    return;
  }
  DEACTIVE_walk(x);
}
// DEACTIVE of a node just made whose cdr is NIL (the cells a list grows by
// at its end): its own bit and whatever its car holds.
inline void DEACTIVE_last_cell(Ref n) {
  uint8_t* p = P(n);
  uint16_t w;
  std::memcpy(&w, p, 2);
  w = uint16_t(w & ~ACTIVE_BIT);
  std::memcpy(p, &w, 2);
  uint32_t a;
  std::memcpy(&a, p + 2, 4);
  DEACTIVE(a);
}

// Room that must stay free between the argument stack and the lowest frame.
constexpr uint16_t STACK_MARGIN = 512;

// Offset of the simulated machine-stack pointer: the lowest frame, or the
// top of the stack region when there is none.
inline uint16_t machine_sp() {
  Ref f = SD.ev.topframe;
  return f ? refoff(f) : uint16_t(STACK_BYTES);
}
// Room held back for reporting an exhausted stack: the error path and the
// break loop it enters run in it. Each report hands over half of what is
// left; the whole reserve comes back once the stacks are well clear again.
constexpr uint16_t STACK_RESERVE = 4096;
// The native stack keeps a matching reserve, this many bytes per byte.
constexpr uintptr_t NSTACK_RESERVE_FACTOR = 1024;

// True when less than the margin (and the reserve still held back) is left
// between the argument stack and the lowest frame (args_short), or on the
// stack region or the native stack (stack_short): the tests of every
// routine that goes deeper or pushes without bound and can refuse cleanly
// (eval, evlist, the binder, the reader).
inline bool args_short() {
  return uint32_t(refoff(SD.ev.argtop)) + STACK_MARGIN + SD.ev.reserve >= machine_sp();
}
// args_short() on every 16th call (counted in *n): for the hot loops that
// push at most four slots a turn, which so stay well within the margin.
inline bool args_short_every(uint32_t* n) { return (++*n & 15) == 0 && args_short(); }
inline bool stack_short() {
  return args_short() ||
         nstack_sp() < NSTACK_ADDR + NSTACK_MARGIN + NSTACK_RESERVE_FACTOR * SD.ev.reserve;
}
// True when the margin itself is all but gone (the reserve not counted):
// the fatal limit of the routines that cannot stop halfway, the
// collector's marking and DEACTIVE. It lies well below stack_short(), so
// that a collection or a deactivation just past eval's test completes.
inline bool stack_exhausted() {
  return uint32_t(refoff(SD.ev.argtop)) + STACK_MARGIN / 8 >= machine_sp() ||
         nstack_sp() < NSTACK_ADDR + NSTACK_MARGIN / 4;
}
// Hands half of the reserve over for reporting an exhausted stack: 1, or 0
// when nothing worth handing over is left.
int stack_grant();
// Reports an exhausted stack with msg on the error path, in the half of the
// reserve handed over (given back when an error hook returns); with no
// reserve left the program ends with msg.
VK_MAY_EVAL Ref stack_report(const char* msg);
constexpr const char* EVAL_OUT_OF_STACK = "***> EVAL: out of stack space.\r";
// Restores the whole reserve when the stacks are well clear of it.
void stack_replenish();

// Pushes one reference on the argument stack (no margin test: eval tests
// before every list, and every loop that keeps values on the stack tests
// args_short() as it goes; DEACTIVE stops at the hard limit).
inline void argpush(Ref x) {
  wr32(SD.ev.argtop, 0, x);
  SD.ev.argtop += 4;
}

// The bytes of the communication area when its checksum last held, and
// the check itself: bytes unchanged since have the same
// checksum, so the sentinel compares three words and sums only when they
// differ. A cache, not state: empty, or from before a restore, it gives
// the same answers.
extern uint64_t commarea_seen[3];
// Sums the area's words; true, and the copy taken again, when they hold.
bool commarea_recheck();
// Reports a damaged communication area on the way into protect and ends the
// program.
[[noreturn]] void protect_failed(Ref x);

inline Ref protect_inline(Ref x) {
  uint64_t q[3];
  std::memcpy(q, P(comm::AREA), sizeof q);
  if (((q[0] ^ commarea_seen[0]) | (q[1] ^ commarea_seen[1]) | (q[2] ^ commarea_seen[2])) != 0 &&
      !commarea_recheck())
    protect_failed(x);
  if (x == NULLREF || tag(x) < TAG_SYMBOL) return x;
  argpush(x);
  DEACTIVE(x);
  return x;
}

// A reference a routine still needs after a call that can evaluate Lisp
// code (eval, a hook, a read macro, LOAD, the break loop, anything that may
// reach SAVE): kept in an argument-stack slot, pushed when the Held is made,
// and read back from there. A restore or a relocation translates the slot
// (and the collector marks it); a C++ local holding the reference would
// resume stale. The slot lives as long as argtop stays above it, so a
// routine that resets argtop to a mark makes its Helds before the mark.
// The slot's address is kept: the arena lies at a fixed address, so it is
// the same in a restored run.
class Held {
 public:
  explicit Held(Ref x) : slot_(P(SD.ev.argtop)) { argpush(x); }
  Ref get() const { uint32_t v; std::memcpy(&v, slot_, 4); return v; }
  void set(Ref x) const { uint32_t v = x; std::memcpy(slot_, &v, 4); }

 private:
  uint8_t* slot_;  // in the stack region, which never moves
};
