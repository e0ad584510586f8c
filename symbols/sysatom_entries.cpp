// Builtin entries of the system-atom initializers, in the order they enter
// the catalogue. Each ignores its argument list.
#include "core/catalogue.h"
#include "symbols/sysatoms.h"

BUILTIN_TABLE(sysatom_builtins,
              {"INITOTHR", RS_CSUBR, [](Ref) { return INITOTHR(); }},
              {"INITKEYS", RS_CSUBR, [](Ref) { return INITKEYS(); }},
              {"INITLKEY", RS_CSUBR, [](Ref) { return INITLKEY(); }},
              {"INITTYPE", RS_CSUBR, [](Ref) { return INITTYPE(); }});
