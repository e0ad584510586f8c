// The mark-and-sweep garbage collector.
#pragma once
#include "core/layout.h"

Ref gc();          // integer holding the free node count, or NIL
void MARK(Ref x);  // marks x and everything it reaches
// Root visitor of the collector's walk: marks the object in the slot.
void mark_slot(Ref slot, void* ctx);
void SWEEP();
