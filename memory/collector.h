// The mark-and-sweep garbage collector.
#pragma once
#include "memory/layout.h"

Ref gc();          // integer holding the free node count, or NIL
void MARK(Ref x);  // marks x and everything it reaches
void SWEEP();
