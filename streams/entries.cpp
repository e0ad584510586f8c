// Builtin entries of this subsystem, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable stream_builtins;
const BuiltinTable stream_builtins = {nullptr, 0};
