// Arithmetic: addition and subtraction (reached through the reserved
// operators + and -), the workers used by other builtins, and the number
// cells' conversions.
#pragma once
#include "core/layout.h"

inline bool is_number(Ref x) { uint8_t t = tag(x); return t == TAG_INTEGER || t == TAG_FLOAT; }

Ref PLUS(Ref args);   // + of a list of values
Ref MINUS(Ref args);  // - of a list of values
Ref NUMBERP(Ref x);   // T for an integer or a float
Ref ZEROP(Ref x);     // T for a zero number; signals for a non-number
// Signed 32-bit quotient truncated toward zero; 0 for a zero divisor and
// for the most negative dividend.
int32_t intquot(int32_t a, int32_t b);
// The remainder of that division, with the sign of a; 0 in the same cases.
int32_t intrem(int32_t a, int32_t b);

// Builtin entries (argument lists already evaluated).
Ref TIMES(Ref args);     // *
Ref QUOTIENT(Ref args);  // %
Ref NUMEQ(Ref args);     // =
Ref NUMNE(Ref args);     // /=
Ref NUMLT(Ref args);     // <
Ref NUMLE(Ref args);     // <=
Ref NUMGT(Ref args);     // >
Ref NUMGE(Ref args);     // >=
Ref DIV(Ref args);
Ref MOD(Ref args);
