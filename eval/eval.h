// eval and apply, the argument stack's protect, list evaluation, the
// lambda-list binder and macro expansion.
#pragma once
#include "memory/layout.h"

Ref eval(Ref x);
Ref apply(Ref f, Ref args, Ref form);
Ref applyframe(Ref f, Ref args, Ref form);
Ref evlist(Ref args);
Ref EVPROGN(Ref body);
Ref protect(Ref x);

// Binds a lambda list to actual arguments in the newest frame: 1, or 0
// after a warning (the bindings made so far stay in the frame).
int BINDER(Ref formals, Ref actuals);
// Expands a call of the macro or read macro definition def: the expansion,
// not evaluated.
Ref MACXPND(Ref form, Ref def, Ref args);
