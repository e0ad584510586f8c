// The catalogue's entries in designator order, for the initialisation
// file (the evaluator's lookup by designator is in core/upcalls.h).
#pragma once
#include "core/catalogue.h"

int builtin_count();
const BuiltinDef* builtin_at(int index);
