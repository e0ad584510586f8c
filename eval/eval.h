// eval and apply, list evaluation, the lambda-list binder and macro
// expansion (protect lives with the stack margins in core/stack.h).
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/stack.h"
#include "eval/frames.h"

// The forms of a body in turn: the last one's value.
VK_MAY_EVAL Ref EVPROGN(Ref body);
// eval of an expression its caller has found to be a node already, at
// the address c it has decoded.
VK_MAY_EVAL Ref eval_node(Ref x, ArenaPtr<uint8_t> c);
// eval of an expression its caller has found to be a symbol (tag 23).
VK_MAY_EVAL Ref eval_symbol(Ref x);
VK_MAY_EVAL Ref apply(Ref f, Ref args, Ref form);
// The end of a list form's evaluation once its application gave r: the
// newest frame (the form's eval frame) popped, which puts the argument
// stack back to its mark, and r protected.
VK_MAY_EVAL inline Ref eval_frame_done(Ref r) {
  if (!popframe_inline()) printstr("***> EVAL: popframe failed.\r");
  return protect_inline(r);
}
VK_MAY_EVAL Ref applyframe(Ref f, Ref args, Ref form);
VK_MAY_EVAL Ref evlist(Ref args);

// Binds a lambda list to actual arguments in the newest frame: 1, or 0
// after a warning (the bindings made so far stay in the frame), or
// BOUND_IN_PLACE when every parameter was a plain variable bound in
// place: then nothing was evaluated and nothing moved, so references the
// caller took before the call are still good.
constexpr int BOUND_IN_PLACE = 2;
VK_MAY_EVAL int BINDER(Ref formals, Ref actuals);
// Expands a call of the macro or read macro definition def: the expansion,
// not evaluated.
VK_MAY_EVAL Ref MACXPND(Ref form, Ref def, Ref args);
