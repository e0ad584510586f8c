// Special forms that control evaluation without non-local transfer:
// conditionals and sequencing, local variables, the multiple-value
// register and one-step macro expansion. Builtin entries.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

VK_MAY_EVAL Ref COND(Ref clauses);
VK_MAY_EVAL Ref IF(Ref args);     // (test then [else])
VK_MAY_EVAL Ref AND(Ref forms);   // NIL without forms
VK_MAY_EVAL Ref OR(Ref forms);
VK_MAY_EVAL Ref SETQ(Ref pairs);  // (var form ...): the last value, NIL without pairs
VK_MAY_EVAL Ref PROG1(Ref forms);
VK_MAY_EVAL Ref LOOP(Ref forms);
VK_MAY_EVAL Ref LET(Ref args);
VK_MAY_EVAL Ref LETSTAR(Ref args);
Ref VALUES_LIST(Ref args);
VK_MAY_EVAL Ref EVALUATED_LIST(Ref forms);
VK_MAY_EVAL Ref MULTIPLE_VALUE_LIST(Ref args);
VK_MAY_EVAL Ref MULTIPLE_VALUE_CALL(Ref args);
VK_MAY_EVAL Ref MULTIPLE_VALUE_BIND(Ref args);
VK_MAY_EVAL Ref MULTIPLE_VALUE_PROG1(Ref args);
VK_MAY_EVAL Ref MULTIPLE_VALUE_SETQ(Ref args);
VK_MAY_EVAL Ref MACROEXPAND(Ref args);
