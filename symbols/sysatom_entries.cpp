// Builtin entries of the system-atom initializers, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable sysatom_builtins;
const BuiltinTable sysatom_builtins = {nullptr, 0};
