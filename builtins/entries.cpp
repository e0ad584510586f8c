// Builtin entries of the remaining catalogue, in the order they enter it.
#include "core/catalogue.h"

extern const BuiltinTable other_builtins;
const BuiltinTable other_builtins = {nullptr, 0};
