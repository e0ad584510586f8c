// Builtin entries of arithmetic, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable arith_builtins;
const BuiltinTable arith_builtins = {nullptr, 0};
