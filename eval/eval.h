// eval and apply, the argument stack's protect, and list evaluation.
#pragma once
#include "memory/layout.h"

Ref eval(Ref x);
Ref apply(Ref f, Ref args, Ref form);
Ref applyframe(Ref f, Ref args, Ref form);
Ref evlist(Ref args);
Ref EVPROGN(Ref body);
Ref protect(Ref x);
