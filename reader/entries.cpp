// Builtin entries of this subsystem, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable reader_builtins;
const BuiltinTable reader_builtins = {nullptr, 0};
