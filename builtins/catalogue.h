// The catalogue's entries in designator order, for the initialisation
// file (the evaluator's lookup by designator is in core/upcalls.h).
#pragma once
#include "core/catalogue.h"

int builtin_count();
// The entry of designator index, or null when no subsystem table has the
// registry's name with its binding (the designator test fails then).
const BuiltinDef* builtin_at(int index);
// The subsystems' entry tables, in the catalogue's fixed order.
int subsystem_tables(const BuiltinTable* const** tables);
