// Builtin entries of arithmetic, in the order they enter the catalogue.
#include "core/catalogue.h"
#include "eval/arith.h"

BUILTIN_TABLE(arith_builtins,
    {"*", RS_CSUBR, TIMES},
    {"%", RS_CSUBR, QUOTIENT},
    {"=", RS_CSUBR, NUMEQ},
    {"/=", RS_CSUBR, NUMNE},
    {"<", RS_CSUBR, NUMLT},
    {"<=", RS_CSUBR, NUMLE},
    {">", RS_CSUBR, NUMGT},
    {">=", RS_CSUBR, NUMGE});
