// Environment frames (records in the stack region, newest lowest), the
// argument stack, binding and assignment.
#pragma once
#include "memory/layout.h"
#include "dos/context.h"
#include "dos/nativestack.h"
#include "toplevel/staticdata.h"

// Room that must stay free between the argument stack and the lowest frame.
constexpr uint16_t STACK_MARGIN = 512;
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
int SETATOM(Ref sym, Ref value);
int SETCONST(Ref sym, Ref value);
// Saves the old value of every variable of a LET as a binding pair of the
// let frame f and collects variables and init forms (arrays of LET_MAX).
int BLDVVLST(Ref varlist, Ref* vars, Ref* inits, Ref f);
void MARKESTK();
void MARKARGS();
// Translates both stacks after an image is restored, with the restore's
// pointer translation.
void XTLTESTK(Ref (*xtlt)(Ref));

// The resumption context recorded in a frame (null for frames that are
// never resumed).
NativeCtx* frame_ctx(Ref f);

// Offset of the simulated machine-stack pointer: the lowest frame, or the
// top of the stack region when there is none.
inline uint16_t machine_sp() {
  Ref f = SD.ev.topframe;
  return f ? refoff(f) : uint16_t(STACK_BYTES);
}
// True when less than the margin is left on the stack region or on the
// native stack.
inline bool stack_short() {
  return uint32_t(refoff(SD.ev.argtop)) + STACK_MARGIN >= machine_sp() || nstack_short();
}
// True when even the reserve kept for reporting an out-of-stack error
// (the error hook runs in it) is used up.
inline bool stack_exhausted() {
  return uint32_t(refoff(SD.ev.argtop)) + STACK_MARGIN / 8 >= machine_sp() ||
         nstack_sp() < NSTACK_ADDR + NSTACK_MARGIN / 4;
}
// Pushes one reference on the argument stack (no margin test).
inline void argpush(Ref x) {
  wr32(SD.ev.argtop, 0, x);
  SD.ev.argtop += 4;
}
