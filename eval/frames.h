// Environment frames (records in the stack region, newest lowest), the
// argument stack, binding and assignment.
#pragma once
#include "memory/layout.h"
#include "dos/context.h"

// Reserves a frame record below the lowest one and pushes it; the pushing
// activation passes the context it records for resumable frames.
Ref PUSHFRAME(uint16_t type, Ref object, NativeCtx* ctx);
int POPFRAME();
int BINDATOM(Ref sym, Ref value);
void UNBIND(Ref f);
int SETATOM(Ref sym, Ref value);
int SETCONST(Ref sym, Ref value);
void MARKESTK();
void MARKARGS();
void XTLTESTK();
