// The binder's lean loop over the leading plain variables of a lambda
// list, expanded in BINDER and in a lambda's application (where it binds
// every parameter of most calls); the rest of the walk lies out of line in
// eval/binder.cpp.
#pragma once
#include <emmintrin.h>

#include "core/upcalls.h"
#include "core/layout.h"
#include "core/stack.h"
#include "eval/eval.h"
#include "eval/frames.h"
#include "symbols/lists.h"

// The binder's walk from formals and actuals (an argument list ending in
// an atom ends there: NIL for an atom), the first turns parameters bound
// already: 1, or 0 after a warning.
VK_MAY_EVAL int bind_rest(Ref formals, Ref actuals, uint32_t turns);
// bind_rest's answer, which is never BOUND_IN_PLACE: so a caller that
// goes on only after an in-place binding keeps nothing across the call.
inline int bind_rest_answer(int bound) {
  if (bound == BOUND_IN_PLACE) __builtin_unreachable();
  return bound;
}
// DEACTIVE of a value BINDER's lean loop has just bound, then the loop
// again from formals and actuals with n parameters bound.
[[gnu::noinline]] VK_MAY_EVAL int deactivate_then_bind(Ref value, Ref formals, Ref actuals,
                                                       uint32_t n);

// A list cell's tag, read from its decoded cell: a node or a hanger, the
// two tags that differ in their lowest bit alone.
static_assert(TAG_HANGER == (TAG_NODE | 1));
inline bool list_tag(ArenaPtr<const uint8_t> p) { return (p[0] & (TAG_MASK & ~1)) == TAG_NODE; }

// The four lambda-list keywords the walk acts on (&KEY, &REST, &OPTIONAL,
// &AUX), held as one vector so that a parameter is compared with all four
// at once; taken from the keyword table in two loads, of the four slots
// from &AUX's and of the four from &KEY's, and one shuffle.
static_assert(LK_AUX == 1 && LK_KEY == 4 && LK_OPTIONAL == 5 && LK_REST == 6 &&
              LLKEY_SLOTS >= LK_KEY + 4 && sizeof(RefWord) == 4);
inline __m128i acting_keys() {
  const __m128 low = _mm_loadu_ps(reinterpret_cast<const float*>(&SD.sym.llkeys[LK_AUX]));
  const __m128 high = _mm_loadu_ps(reinterpret_cast<const float*>(&SD.sym.llkeys[LK_KEY]));
  return _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 1, 3, 0)));
}
inline bool is_acting_key(__m128i keys, uint32_t x) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(keys, _mm_set1_epi32(int(x)))) != 0;
}

// Has DEACTIVE anything to do for the object at p? Only when it is active
// and no reserved symbol (tag below a symbol's): the tag byte without its
// marked bit is then at least the active bit plus a symbol's tag.
inline bool deactivation_due(ArenaPtr<const uint8_t> p) {
  return (p[0] & (ACTIVE_BIT | TAG_MASK)) >= (uint32_t(ACTIVE_BIT) | TAG_SYMBOL);
}

// The leading plain variables (every parameter of most calls, after their
// first call) are paired with their arguments here, each bound as BINDATOM
// binds a plain variable. Nothing in the loop can look at the stacks (it
// calls nothing and allocates nothing), so the pairs are pushed with
// argtop and the frame's count and top stored once, on the way out: the
// frame is complete before anything that could see it. The first
// parameter that needs more, and everything after it, goes to bind_rest
// before it is counted: a lambda-list keyword the walk acts on, a symbol
// that is not a plain variable, a missing argument, the room test's turn
// (every 16th, n counting the parameters bound before). A value DEACTIVE
// has work on (seldom: a value is mostly protected, so inactive, already)
// leaves the loop too, once its pair is complete, so that the loop itself
// calls nothing and keeps nothing across a call. BINDER's result.
// Values: the actuals are a list evargs has just made, every cell a node,
// so only NIL ends it, and every value one eval's protect (or evargs' own)
// has deactivated, so DEACTIVE has nothing to do (its caller takes
// BINDER's way instead when protect may have left one active,
// deactive_left_active).
template <bool Values>
[[gnu::always_inline]] VK_MAY_EVAL inline int bind_leading(Ref formals_in, Ref actuals_in,
                                                           uint32_t n) {
  uint32_t formals = formals_in, actuals = actuals_in;
  const Ref f = SD.ev.topframe;
  if (f != NULLREF && actuals != NIL && n != 15) {
    const __m128i keys = acting_keys();
    uint8_t* const pairs = stack_at(SD.ev.argtop);
    const uint32_t room = 15 - n;
    uint32_t i = 0;  // the pairs pushed here
    // The pairs pushed recorded: argtop and the frame's top and count
    // (read again here, not kept in registers through the loop).
    const auto record = [&] {
      uint8_t* const fp = stack_at(SD.ev.topframe);
      const uint32_t newtop = SD.ev.argtop + 8 * i;
      uint16_t count;
      std::memcpy(&count, fp + frame::NBIND, 2);
      count = uint16_t(count + i);
      SD.ev.argtop = newtop;
      std::memcpy(fp + frame::BINDTOP, &newtop, 4);
      std::memcpy(fp + frame::NBIND, &count, 2);
    };
    for (;;) {
      // NIL, the end of the formals, fails the list test.
      ArenaPtr<uint8_t> pf = P(formals), pa = P(actuals);
      if (!list_tag(pf) || (!Values && !list_tag(pa))) break;
      uint32_t s;
      std::memcpy(&s, pf + node::CAR, 4);
      ArenaPtr<uint8_t> p = P(s);
      if (!plain_variable(s, p) || is_acting_key(keys, s)) break;
      uint8_t* const slot = pairs + 8 * i;
      std::memcpy(slot, p + atom::VALUE, 4);
      std::memcpy(slot + 4, &s, 4);
      i++;
      uint32_t v;
      std::memcpy(&v, pa + node::CAR, 4);
      std::memcpy(p + atom::VALUE, &v, 4);
      std::memcpy(&actuals, pa + node::CDR, 4);
      std::memcpy(&formals, pf + node::CDR, 4);
      // A null value reads the arena's first byte instead, which may send
      // it to DEACTIVE, which leaves a null alone.
      if (!Values && deactivation_due(P(v))) {
        record();
        return deactivate_then_bind(v, formals, actuals, n + i);
      }
      if (actuals == NIL) {  // the commonest end: as many arguments as parameters
        record();
        if (formals == NIL) return BOUND_IN_PLACE;
        return bind_rest_answer(bind_rest(formals, NIL, n + i));
      }
      if (i == room) break;
    }
    if (i != 0) record();
    n += i;
  }
  if (formals == NIL && actuals == NIL) return BOUND_IN_PLACE;
  return bind_rest_answer(bind_rest(formals, is_list_cell(actuals) ? Ref(actuals) : NIL, n));
}
