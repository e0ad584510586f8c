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
// DEACTIVE of a value the lean loop has just bound, then the loop again
// from formals and actuals with n parameters bound.
template <bool Values>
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
// binds a plain variable, with the argument stack's top and the frame's
// count and top kept in registers and stored after every pair, so the
// frame is complete at any moment. The first parameter that needs more,
// and everything after it, goes to bind_rest before it is counted: a
// lambda-list keyword the walk acts on, a symbol that is not a plain
// variable, a missing argument, the room test's turn (every 16th, n
// counting the parameters bound before). A value DEACTIVE has work on
// (seldom: a value is mostly protected, so inactive, already) leaves the
// loop too, once its pair is complete, so that the loop itself calls
// nothing and keeps nothing across a call. BINDER's result.
// Values: the actuals are a list evargs has just made, every cell a node,
// so only NIL ends it, and every value one eval's protect (or evargs' own)
// has deactivated, so DEACTIVE would find nothing to do unless it has left
// one active (deactive_left_active).
template <bool Values>
[[gnu::always_inline]] VK_MAY_EVAL inline int bind_leading(Ref formals_in, Ref actuals_in,
                                                           uint32_t n) {
  uint32_t formals = formals_in, actuals = actuals_in;
  const Ref f = SD.ev.topframe;
  if (f != NULLREF) {
    const __m128i keys = acting_keys();
    uint8_t* const fp = stack_at(f);
    uint32_t top = SD.ev.argtop;
    uint16_t count;
    std::memcpy(&count, fp + frame::NBIND, 2);
    while (formals != NIL && actuals != NIL && n != 15) {
      ArenaPtr<uint8_t> pf = P(formals), pa = P(actuals);
      if (!list_tag(pf) || (!Values && !list_tag(pa))) break;
      uint32_t s;
      std::memcpy(&s, pf + node::CAR, 4);
      ArenaPtr<uint8_t> p = P(s);
      if (!plain_variable(s, p) || is_acting_key(keys, s)) break;
      n++;
      uint8_t* const slot = stack_at(top);
      std::memcpy(slot, p + atom::VALUE, 4);
      std::memcpy(slot + 4, &s, 4);
      top += 8;
      SD.ev.argtop = top;
      count = uint16_t(count + 1);
      std::memcpy(fp + frame::BINDTOP, &top, 4);
      std::memcpy(fp + frame::NBIND, &count, 2);
      uint32_t v;
      std::memcpy(&v, pa + node::CAR, 4);
      std::memcpy(p + atom::VALUE, &v, 4);
      std::memcpy(&actuals, pa + node::CDR, 4);
      std::memcpy(&formals, pf + node::CDR, 4);
      // A null value reads the arena's first byte instead, which may send
      // it to DEACTIVE, which leaves a null alone.
      if ((!Values || deactive_left_active) && deactivation_due(P(v)))
        return deactivate_then_bind<Values>(v, formals, actuals, n);
    }
  }
  if (formals == NIL && actuals == NIL) return BOUND_IN_PLACE;
  return bind_rest(formals, is_list_cell(actuals) ? Ref(actuals) : NIL, n);
}
