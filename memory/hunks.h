// The hunk allocator for variable-size blocks (string text) and the memory
// reports.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

VK_MAY_EVAL Ref gethunk(int32_t size);
// gethunk without the warnings of a full hunk space: null when neither the
// free lists nor new segments can serve (a collection may free enough).
VK_MAY_EVAL Ref trygethunk(int32_t size);
VK_MAY_EVAL Ref findhunk(int32_t size);
VK_MAY_EVAL void freehunk(Ref h, uint32_t length);
VK_MAY_EVAL int adjacent(Ref a, Ref b);
int islegalh(Ref r);

// Memory report 0 (memory usage), 1 (segment map) or 2 (hunk space) on the
// console; other values print nothing.
void memreport(int which);
