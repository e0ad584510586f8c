// The evaluator's entry points that the layers below it call: a print
// hook, a read macro, LOAD and the assignments of the symbol system go
// through these. They are defined in eval/.
#pragma once
#include "core/layout.h"

Ref eval(Ref x);
Ref EVPROGN(Ref body);
// Assignment through the binding frames: 1, or 0 after a warning.
int SETATOM(Ref sym, Ref value);
int SETCONST(Ref sym, Ref value);
