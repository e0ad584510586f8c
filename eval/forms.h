// Special forms that control evaluation without non-local transfer:
// conditionals and sequencing, local variables, the multiple-value
// register and one-step macro expansion. Builtin entries.
#pragma once
#include "core/layout.h"

Ref COND(Ref clauses);
Ref IF(Ref args);     // (test then [else])
Ref AND(Ref forms);   // NIL without forms
Ref OR(Ref forms);
Ref SETQ(Ref pairs);  // (var form ...): the last value, NIL without pairs
Ref PROG1(Ref forms);
Ref LOOP(Ref forms);
Ref LET(Ref args);
Ref LETSTAR(Ref args);
Ref VALUES_LIST(Ref args);
Ref EVALUATED_LIST(Ref forms);
Ref MULTIPLE_VALUE_LIST(Ref args);
Ref MULTIPLE_VALUE_CALL(Ref args);
Ref MULTIPLE_VALUE_BIND(Ref args);
Ref MULTIPLE_VALUE_PROG1(Ref args);
Ref MULTIPLE_VALUE_SETQ(Ref args);
Ref MACROEXPAND(Ref args);
