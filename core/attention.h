// eval's one test for the rarer states a list form must look at (a
// keyboard interrupt pending, part of the stack reserve handed over, an
// eval hook, the relocation drill): a host-side summary of those fields of
// the static data, not interpreter state. It may be raised when none of
// the states holds (the slow way derives it again), never the reverse:
// every write that may enter one of the states raises it, and so do the
// start of the stacks and a restore, which replace them all.
//
// The summary is kept as the room eval's stack test asks for above argtop:
// the margin and the whole reserve when none of the states holds, more
// than the stack region has when it is raised, so that one compare tests
// both the states and the stack.
#pragma once
#include "core/stack.h"
#include "core/staticdata.h"

namespace attention {
constexpr uint32_t CLEAR = uint32_t(STACK_MARGIN) + STACK_RESERVE;
constexpr uint32_t RAISED = 0x10000;  // above every offset of the region
static_assert(RAISED > STACK_BYTES && CLEAR < RAISED);
// Set by the Ctrl-Break handler too, hence volatile; raised at start-up.
inline volatile uint32_t room = RAISED;
}  // namespace attention

inline bool eval_attention_raised() { return attention::room != attention::CLEAR; }
inline void raise_eval_attention() { attention::room = attention::RAISED; }
// eval's common test: true when one of the rarer states may hold or less
// than the margin and the whole reserve is left between argtop and sp.
inline bool eval_attention_or_short(uint16_t sp) {
  return uint32_t(refoff(SD.ev.argtop)) + attention::room >= sp;
}
// The summary taken again from the fields. A Ctrl-Break that comes while
// it is taken is seen by the test after the store, or raises it itself.
inline void derive_eval_attention() {
  const bool any = SD.sys.kbdflag == 1 || SD.ev.reserve != STACK_RESERVE ||
                   SD.sys.status[ST_EVAL_HOOK] != NIL || SD.mem.drill_every != 0;
  attention::room = any ? attention::RAISED : attention::CLEAR;
  if (SD.sys.kbdflag == 1) attention::room = attention::RAISED;
}
