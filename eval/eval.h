// eval and apply, list evaluation, the lambda-list binder and macro
// expansion (protect lives with the stack margins in core/stack.h).
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/stack.h"

// The forms of a body in turn: the last one's value.
Ref EVPROGN(Ref body);
Ref apply(Ref f, Ref args, Ref form);
Ref applyframe(Ref f, Ref args, Ref form);
Ref evlist(Ref args);

// Binds a lambda list to actual arguments in the newest frame: 1, or 0
// after a warning (the bindings made so far stay in the frame).
int BINDER(Ref formals, Ref actuals);
// Expands a call of the macro or read macro definition def: the expansion,
// not evaluated.
Ref MACXPND(Ref form, Ref def, Ref args);
