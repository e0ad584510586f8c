// Builtin entries of this subsystem, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable toplevel_builtins;
const BuiltinTable toplevel_builtins = {nullptr, 0};
