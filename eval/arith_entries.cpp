// Builtin entries of arithmetic, in the order they enter the catalogue.
#include "core/catalogue.h"
#include "eval/arith.h"
#include "symbols/lists.h"

namespace {

// The table's functions receive the whole argument list, but NUMBERP tests one value, so this
// passes on the first argument and ignores the others.
Ref NUMBERP_entry(Ref args) { return NUMBERP(first(args)); }
Ref ZEROP_entry(Ref args) { return ZEROP(first(args)); }

}  // namespace

// No rows for + and -, which are reached as reserved operators. % divides as floats: 7 and 2 give
// 3.5, against 3 from DIV and 1 from MOD.
BUILTIN_TABLE(arith_builtins,
    {"*", RS_CSUBR, TIMES},
    {"%", RS_CSUBR, QUOTIENT},
    {"=", RS_CSUBR, NUMEQ},
    {"/=", RS_CSUBR, NUMNE},
    {"<", RS_CSUBR, NUMLT},
    {"<=", RS_CSUBR, NUMLE},
    {">", RS_CSUBR, NUMGT},
    {">=", RS_CSUBR, NUMGE},
    {"DIV", RS_CSUBR, DIV},
    {"MOD", RS_CSUBR, MOD},
    {"NUMBERP", RS_CSUBR, NUMBERP_entry},
    {"ZEROP", RS_CSUBR, ZEROP_entry});
