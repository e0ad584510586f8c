// eval's one test for the rarer states a list form must look at (a
// keyboard interrupt pending, part of the stack reserve handed over, an
// eval hook, the relocation drill): a host-side summary of those fields of
// the static data, not interpreter state. It may be raised when none of
// the states holds (the slow way derives it again), never the reverse:
// every write that may enter one of the states raises it, and so do the
// start of the stacks and a restore, which replace them all.
#pragma once
#include "core/stack.h"
#include "core/staticdata.h"

namespace attention {
// Set by the Ctrl-Break handler too, hence volatile; raised at start-up.
inline volatile uint8_t raised = 1;
}  // namespace attention

inline bool eval_attention_raised() { return attention::raised != 0; }
inline void raise_eval_attention() { attention::raised = 1; }
// The summary taken again from the fields. A Ctrl-Break that comes while
// it is taken is seen by the test after the store, or raises it itself.
inline void derive_eval_attention() {
  attention::raised = SD.sys.kbdflag == 1 || SD.ev.reserve != STACK_RESERVE ||
                      SD.sys.status[ST_EVAL_HOOK] != NIL || SD.mem.drill_every != 0;
  if (SD.sys.kbdflag == 1) attention::raised = 1;
}
