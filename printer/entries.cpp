// Builtin entries of this subsystem, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable printer_builtins;
const BuiltinTable printer_builtins = {nullptr, 0};
