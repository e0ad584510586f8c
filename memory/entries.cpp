// Builtin entries of this subsystem, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable memory_builtins;
const BuiltinTable memory_builtins = {nullptr, 0};
