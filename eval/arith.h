// Arithmetic: addition and subtraction (reached through the reserved
// operators + and -), the workers used by other builtins, and the number
// cells' conversions.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

inline bool is_number(Ref x) { uint8_t t = tag(x); return t == TAG_INTEGER || t == TAG_FLOAT; }

VK_MAY_EVAL Ref PLUS(Ref args);   // + of a list of values
VK_MAY_EVAL Ref MINUS(Ref args);  // - of a list of values
Ref NUMBERP(Ref x);   // T for an integer or a float
VK_MAY_EVAL Ref ZEROP(Ref x);     // T for a zero number; signals for a non-number
// Signed 32-bit quotient truncated toward zero; 0 for a zero divisor and
// for the most negative dividend.
int32_t intquot(int32_t a, int32_t b);
// The remainder of that division, with the sign of a; 0 in the same cases.
int32_t intrem(int32_t a, int32_t b);

// Builtin entries (argument lists already evaluated).
VK_MAY_EVAL Ref TIMES(Ref args);     // *
VK_MAY_EVAL Ref QUOTIENT(Ref args);  // %
VK_MAY_EVAL Ref NUMEQ(Ref args);     // =
VK_MAY_EVAL Ref NUMNE(Ref args);     // /=
VK_MAY_EVAL Ref NUMLT(Ref args);     // <
VK_MAY_EVAL Ref NUMLE(Ref args);     // <=
VK_MAY_EVAL Ref NUMGT(Ref args);     // >
VK_MAY_EVAL Ref NUMGE(Ref args);     // >=
VK_MAY_EVAL Ref DIV(Ref args);
VK_MAY_EVAL Ref MOD(Ref args);
