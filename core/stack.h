// Value protection and the stack margins: every layer that keeps values on
// the argument stack or goes deeper uses these (defined in core/stack.cpp).
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/staticdata.h"
#include "dos/nativestack.h"
#include <emmintrin.h>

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
// both cases are decided here, from one read of the tag word. DEACTIVE_at
// is the same for an x that is not null, at the address p its caller has
// decoded already.
// DEACTIVE_word is DEACTIVE_at with x's tag word w read already.
// DEACTIVE_word_leaf does what DEACTIVE_word decides alone and says
// whether the walk is still to be made.
inline bool DEACTIVE_word_leaf(ArenaPtr<uint8_t> p, uint16_t w) {
  // Reserved symbols (NIL, T ...) stay active and marked for good.
  if (!(w & ACTIVE_BIT) || (w & TAG_MASK) < TAG_SYMBOL) return false;
  if ((DEACTIVE_LEAF_TAGS >> (w & TAG_MASK)) & 1) {
    w = uint16_t(w & ~ACTIVE_BIT);
    std::memcpy(p, &w, 2);
    return false;
  }
  return true;
}
inline void DEACTIVE_word(Ref x, ArenaPtr<uint8_t> p, uint16_t w) {
  if (DEACTIVE_word_leaf(p, w)) DEACTIVE_walk(x);
}
// DEACTIVE_walk(x), then x: a call its caller can make as its last one.
Ref DEACTIVE_walk_value(Ref x);
inline void DEACTIVE_at(Ref x, ArenaPtr<uint8_t> p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  DEACTIVE_word(x, p, w);
}
inline void DEACTIVE(Ref x) {
  if (x != NULLREF) DEACTIVE_at(x, P(x));
}
// Raised when DEACTIVE has left an object active (an illegal tag, reported
// and left as it was) and by a restore (the saved run's protected values
// wait in the image); lowered by the top level between forms, when no such
// value waits. While it is low, a value eval has just returned, which its
// protect deactivated, is inactive, and DEACTIVE of it would do nothing.
// A host-side note, not interpreter state.
extern bool deactive_left_active;
// DEACTIVE of a value eval has just returned: the places that deactivate
// such a value again (an assignment, a dropped statement, a body's value,
// a bound argument) do so only while DEACTIVE may have left one active.
inline void DEACTIVE_again(Ref x) {
  if (deactive_left_active) [[unlikely]] DEACTIVE(x);
}
// The test DEACTIVE's walk makes before it goes deeper into a car: ends
// the program when the stack margin is all but gone.
void DEACTIVE_deeper();
// DEACTIVE of a node just made (active, car and cdr in place): its own bit
// and then its cdr, or the whole walk when its car is active too (the walk
// goes deeper for it).
inline void DEACTIVE_new_node(Ref n) {
  ArenaPtr<uint8_t> p = P(n);
  uint32_t a, d;
  std::memcpy(&a, p + node::CAR, 4);
  if (a != NULLREF && is_active(a)) {
    DEACTIVE_walk(n);
    return;
  }
  uint16_t w;
  std::memcpy(&w, p, 2);
  w = uint16_t(w & ~ACTIVE_BIT);
  std::memcpy(p, &w, 2);
  std::memcpy(&d, p + node::CDR, 4);
  DEACTIVE(d);
}
// DEACTIVE of a node just made whose cdr is NIL (the cells a list grows by
// at its end): its own bit and whatever its car holds.
inline void DEACTIVE_last_cell(Ref n) {
  ArenaPtr<uint8_t> p = P(n);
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
// The _with forms take the reserve as given (eval's common case, the whole
// reserve in place, tests against constants) and the machine_sp() their
// caller has read.
inline bool args_short_with(uint32_t reserve, uint16_t sp) {
  return uint32_t(refoff(SD.ev.argtop)) + STACK_MARGIN + reserve >= sp;
}
inline bool args_short_with(uint32_t reserve) { return args_short_with(reserve, machine_sp()); }
inline bool args_short() { return args_short_with(SD.ev.reserve); }
// args_short() on every 16th call (counted in *n): for the hot loops that
// push at most four slots a turn, which so stay well within the margin.
inline bool args_short_every(uint32_t* n) { return (++*n & 15) == 0 && args_short(); }
// Room for the held slots of the evaluations still to come, with the
// reserve's share for reporting; tested with the stack region's margins.
// held_room(n): n more slots still leave that room free.
constexpr uint32_t HELD_MARGIN = 64;
inline bool held_room(uint32_t n) {
  return uint32_t(SD.ev.heldtop) + n + HELD_MARGIN + SD.ev.reserve / 4u < HELD_SLOTS;
}
inline bool held_short() { return !held_room(0); }
// eval's test: the held slots need none, as each level of evaluation
// takes a frame of the stack region and only a few held slots (the loops
// that take more test held_room themselves).
// nsp: the native stack pointer its caller has taken.
inline bool nstack_short_with(uint32_t reserve, uintptr_t nsp) {
  return nsp < NSTACK_ADDR + NSTACK_MARGIN + NSTACK_RESERVE_FACTOR * reserve;
}
inline bool eval_stack_short_with(uint32_t reserve, uint16_t sp, uintptr_t nsp) {
  return args_short_with(reserve, sp) || nstack_short_with(reserve, nsp);
}
inline bool eval_stack_short_with(uint32_t reserve, uint16_t sp) {
  return eval_stack_short_with(reserve, sp, nstack_sp());
}
inline bool eval_stack_short() { return eval_stack_short_with(SD.ev.reserve, machine_sp()); }
inline bool stack_short() { return eval_stack_short() || held_short(); }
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
  uint32_t v = x;
  std::memcpy(stack_at(SD.ev.argtop), &v, 4);
  SD.ev.argtop += 4;
}

// The bytes of the communication area when its checksum last held, and
// the check itself: bytes unchanged since have the same
// checksum, so the sentinel compares the bytes and sums only when they
// differ. A cache, not state: empty, or from before a restore, it gives
// the same answers.
alignas(16) extern uint64_t commarea_seen[3];
// Sums the area's words; true, and the copy taken again, when they hold.
bool commarea_recheck();
// Reports a damaged communication area on the way into protect and ends the
// program.
[[noreturn]] void protect_failed(Ref x);

// True when the area's bytes are those last seen to hold: the sentinel's
// quick answer (false says only that the sum must be taken). The first 16
// bytes are compared at once, into a mask of equal bytes, the last 8 as a
// word; the copy is aligned for the 16-byte compare.
inline bool commarea_unchanged() {
  ArenaPtr<uint8_t> a = P(comm::AREA);
  __m128i head;
  uint64_t last;
  std::memcpy(&head, a, 16);
  std::memcpy(&last, a + 16, 8);
  __m128i same = _mm_cmpeq_epi8(head, _mm_load_si128(reinterpret_cast<const __m128i*>(commarea_seen)));
  uint64_t diff = uint32_t(_mm_movemask_epi8(same)) ^ 0xFFFFu;
  return (diff | (last ^ commarea_seen[2])) == 0;
}
// protect's first step: the memory sentinel, checked on the way in with x.
inline void protect_sentinel(Ref x) {
  if (!commarea_unchanged() && !commarea_recheck()) protect_failed(x);
}

// protect once the sentinel has held. The tag word is read once: the push
// writes only the argument stack.
inline Ref protect_held(Ref x) {
  if (x == NULLREF) return x;
  ArenaPtr<uint8_t> p = P(x);
  uint16_t w;
  std::memcpy(&w, p, 2);
  if ((w & TAG_MASK) < TAG_SYMBOL) return x;
  argpush(x);
  if (DEACTIVE_word_leaf(p, w)) return DEACTIVE_walk_value(x);
  return x;
}
// Every call in it is its last (protect itself when the area's bytes
// changed, which checks them again), so that x is kept across none.
inline Ref protect_inline(Ref x) {
  if (!commarea_unchanged()) [[unlikely]] return protect(x);
  return protect_held(x);
}
// protect_inline of an object known to be neither null nor a reserved
// symbol, whose address p its caller has decoded already.
inline Ref protect_object(Ref x, ArenaPtr<uint8_t> p) {
  protect_sentinel(x);
  uint16_t w;
  std::memcpy(&w, p, 2);
  argpush(x);
  DEACTIVE_word(x, p, w);
  return x;
}
// protect of a run of values with no evaluation between them (evlist's
// symbols and constants): the sentinel is checked again only when memory
// other than the argument stack and the held slots may have been written
// since it last held, as only such a write can change the area. A
// deactivation writes the tag words it reaches; evaluated() says that
// anything may have been written.
class ProtectRun {
 public:
  ProtectRun() = default;
  // A run that goes on from one whose sentinel state was held (see held()).
  explicit ProtectRun(bool held) : held_(held) {}
  Ref value(Ref x) {
    sentinel(x);
    if (x == NULLREF || tag(x) < TAG_SYMBOL) return x;
    return push(x, P(x));
  }
  Ref object(Ref x, ArenaPtr<uint8_t> p) {  // as protect_object
    sentinel(x);
    return push(x, p);
  }
  void evaluated() { held_ = false; }
  bool held() const { return held_; }
  // value() and object() for a caller that keeps the argument stack's top
  // in sp (its host address) and writes argtop back itself: false, with
  // nothing done, when the sentinel has to take its sum or x's
  // deactivation goes further than its own bit (the caller then protects
  // x the common way).
  bool value_quick(Ref x, uint8_t*& sp) {
    if (!held_ && !commarea_unchanged()) return false;
    if (x == NULLREF) return held_ = true;
    ArenaPtr<uint8_t> p = P(x);
    if ((p[0] & TAG_MASK) < TAG_SYMBOL) return held_ = true;
    return push_quick(x, p, sp);
  }
  bool object_quick(Ref x, ArenaPtr<uint8_t> p, uint8_t*& sp) {
    if (!held_ && !commarea_unchanged()) return false;
    return push_quick(x, p, sp);
  }

 private:
  bool push_quick(Ref x, ArenaPtr<uint8_t> p, uint8_t*& sp) {  // x's tag is a symbol's or above
    uint16_t w;
    std::memcpy(&w, p, 2);
    if (w & ACTIVE_BIT) [[unlikely]] {  // most values were protected when they were made
      if (!((DEACTIVE_LEAF_TAGS >> (w & TAG_MASK)) & 1)) return false;
      w = uint16_t(w & ~ACTIVE_BIT);
      std::memcpy(p, &w, 2);
      held_ = false;
    } else {
      held_ = true;
    }
    uint32_t v = x;
    std::memcpy(sp, &v, 4);
    sp += 4;
    return true;
  }
  void sentinel(Ref x) {
    if (!held_) protect_sentinel(x);
    held_ = true;
  }
  Ref push(Ref x, ArenaPtr<uint8_t> p) {
    argpush(x);
    uint16_t w;
    std::memcpy(&w, p, 2);
    if ((w & ACTIVE_BIT) && (w & TAG_MASK) >= TAG_SYMBOL) {
      held_ = false;
      DEACTIVE_at(x, p);
    }
    return x;
  }
  bool held_ = false;  // the sentinel held, and only the stacks were written since
};

// A reference a routine still needs after a call that can evaluate Lisp
// code (eval, a hook, a read macro, LOAD, the break loop, anything that may
// reach SAVE): kept in a held slot, taken when the Held is made, read back
// from there and given up when it ends. The held slots are a stack of
// their own (HELD_PARA), not the argument stack, so how the C++ code keeps
// its references changes neither argtop nor the depth a program reaches.
// Images carry the slots in use; a restore or a relocation translates them
// and the collector marks them; a C++ local holding the reference would
// resume stale. A transfer skips the ends of the Helds it abandons: the
// routine it resumes drops their slots with a HeldMark.
inline uint8_t* held_base() { return host_ptr(P(mkref(HELD_PARA, 0))); }
// Ends the program: every held slot is taken (a routine that goes deeper
// tests held_short() first, so only a fault gets here).
[[noreturn]] void held_overflow();
class Held {
 public:
  explicit Held(Ref x) : i_(SD.ev.heldtop) {
    if (i_ >= HELD_SLOTS) held_overflow();
    set(x);
    SD.ev.heldtop = uint16_t(i_ + 1);
  }
  ~Held() { SD.ev.heldtop = i_; }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Ref get() const {
    uint32_t v;
    std::memcpy(&v, held_base() + 4u * i_, 4);
    return v;
  }
  void set(Ref x) const {
    uint32_t v = x;
    std::memcpy(held_base() + 4u * i_, &v, 4);
  }

 private:
  uint16_t i_;  // the slot's index in the held area, which never moves
};

// n consecutive held slots, taken together (each NIL at first) and given
// up when the array ends: for a routine that keeps a whole array of
// references across evaluation. Callers test held_room(n) first.
class HeldArray {
 public:
  explicit HeldArray(uint32_t n) : base_(SD.ev.heldtop) {
    if (base_ + n > HELD_SLOTS) held_overflow();
    for (uint32_t i = 0; i < n; i++) set(i, NIL);
    SD.ev.heldtop = uint16_t(base_ + n);
  }
  ~HeldArray() { SD.ev.heldtop = base_; }
  HeldArray(const HeldArray&) = delete;
  HeldArray& operator=(const HeldArray&) = delete;
  Ref get(uint32_t i) const {
    uint32_t v;
    std::memcpy(&v, held_base() + 4u * (base_ + i), 4);
    return v;
  }
  void set(uint32_t i, Ref x) const {
    uint32_t v = x;
    std::memcpy(held_base() + 4u * (base_ + i), &v, 4);
  }

 private:
  uint16_t base_;
};

// The held slots in use at one point of a routine that a transfer may
// resume (CATCH, BLOCK, TAGBODY, a break loop, a read): resumed, it drops
// with reset() the slots of the Helds the transfer abandoned.
class HeldMark {
 public:
  HeldMark() : top_(SD.ev.heldtop) {}
  void reset() const { SD.ev.heldtop = top_; }

 private:
  uint16_t top_;
};

// argtop at one point of a routine: when the mark ends, argtop goes back
// there and the values protected since are dropped; reset() does it early
// (a loop that drops each turn's values, a routine resumed by a transfer).
class ArgMark {
 public:
  ArgMark() : top_(SD.ev.argtop) {}
  ~ArgMark() { SD.ev.argtop = top_; }
  ArgMark(const ArgMark&) = delete;
  ArgMark& operator=(const ArgMark&) = delete;
  void reset() const { SD.ev.argtop = top_; }
  Ref top() const { return top_; }

 private:
  Ref top_;  // in the stack region, which never moves
};
