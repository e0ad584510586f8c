// Builtin entries of LOAD and LOADV, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable load_builtins;
const BuiltinTable load_builtins = {nullptr, 0};
