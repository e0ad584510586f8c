// Property lists: every dynamic atom's plist is a list of (indicator .
// value) pairs, newest first. An atom indicator matches the same object, a
// list indicator an EQUAL list.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// The place before the first pair matching ind: the (dynamic) symbol
// itself when it is the first element, else the list node before it; NIL
// when nothing matches; NULLREF when comparing a list indicator ran out of
// stack (the caller reports EQUAL_OUT_OF_STACK). Nothing is evaluated, so
// no reference goes stale during the walk.
Ref FINDPROP(Ref s, Ref ind);
// Removes the element after a place that FINDPROP returned.
void DROPPROP(Ref place);
// The value of the first pair matching ind, or NIL (errors for a
// non-symbol and for a reserved-symbol indicator).
VK_MAY_EVAL Ref SYSGPROP(Ref s, Ref ind);
// Adds (ind . value) in front; with flag 0 the first older pair matching
// ind goes first. Returns value (errors for a non-symbol and for the
// indicators DEXPR to VARSYM).
VK_MAY_EVAL Ref SYSPPROP(Ref s, Ref value, Ref ind, int flag);
