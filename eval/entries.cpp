// Builtin entries of this subsystem, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable eval_builtins;
const BuiltinTable eval_builtins = {nullptr, 0};
