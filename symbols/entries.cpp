// Builtin entries of this subsystem, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable symbol_builtins;
const BuiltinTable symbol_builtins = {nullptr, 0};
