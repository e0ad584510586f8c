// The mark-and-sweep garbage collector.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

VK_MAY_EVAL Ref gc();          // integer holding the free node count, or NIL
void MARK(Ref x);  // marks x and everything it reaches
// Root visitor of the collector's walk: marks the object in the slot.
void mark_slot(Ref slot, void* ctx);
VK_MAY_EVAL void SWEEP();

#ifdef VESKAN_GC_STRESS
// Collect-always build: a full collection, run before every allocation from
// a free list, so that a value used after an allocation without being
// protected is swept at once and shows.
void collect_always();
#endif
