// Builtin entries of this subsystem, in the order they enter the catalogue.
#include "core/catalogue.h"

extern const BuiltinTable shell_builtins;
const BuiltinTable shell_builtins = {nullptr, 0};
