// Environment frames (records in the stack region, newest lowest), the
// argument stack, binding and assignment.
#pragma once
#include "core/evaluator.h"
#include "core/layout.h"
#include "core/stack.h"
#include "dos/context.h"

// Room for the variables and init forms of one LET.
constexpr int LET_MAX = 256;

// Clears both stacks: no frame, argtop = argbase (start-up).
void INITESTK();

// Reserves a frame record below the lowest one and pushes it; the pushing
// activation passes the context it records for resumable frames.
Ref PUSHFRAME(uint16_t type, Ref object, NativeCtx* ctx);
int POPFRAME();
int BINDATOM(Ref sym, Ref value);
void UNBIND(Ref f);
// SETATOM for the value of a new binding (a parameter, a LET variable, a
// tag): refuses a directory, which the binding's end would not give back.
int SETBINDING(Ref sym, Ref value);
// Saves the old value of every variable of a LET as a binding pair of the
// let frame f and collects variables and init forms (arrays of LET_MAX).
int BLDVVLST(Ref varlist, Ref* vars, Ref* inits, Ref f);
// Marks the objects and labels of the environment frames (the collector
// marks them through the root registry; this walks that part alone).
void MARKESTK();
// Translates both stacks after an image is restored, with the restore's
// pointer translation.
void XTLTESTK(Ref (*xtlt)(Ref));

// The resumption context recorded in a frame (null for frames that are
// never resumed).
NativeCtx* frame_ctx(Ref f);
