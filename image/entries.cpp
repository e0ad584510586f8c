// Builtin entries of this subsystem, in the order they enter the catalogue.
#include "core/catalogue.h"

extern const BuiltinTable image_builtins;
const BuiltinTable image_builtins = {nullptr, 0};
