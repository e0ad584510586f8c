// Builtin entries of LOAD and LOADV, in the order they enter the catalogue.
#include "core/catalogue.h"
#include "symbols/lists.h"
#include "reader/load.h"

namespace {

Ref LOAD(Ref args) { return loadfile(first(args), 0); }
Ref LOADV(Ref args) { return loadfile(first(args), 1); }

}  // namespace

BUILTIN_TABLE(load_builtins,
              {"LOAD", RS_CSUBR, LOAD},
              {"LOADV", RS_CSUBR, LOADV});
