// Builtin entries of the list and symbol primitives, in the order they enter the catalogue.
#include "builtins/catalogue.h"

extern const BuiltinTable list_builtins;
const BuiltinTable list_builtins = {nullptr, 0};
