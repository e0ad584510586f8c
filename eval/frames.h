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
// SETATOM for the value of a new binding (a parameter, a LET variable, a
// tag): refuses a directory, which the binding's end would not give back.
int SETBINDING(Ref sym, Ref value);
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
// Room held back for reporting an exhausted stack: the error path and the
// break loop it enters run in it. Each report hands over half of what is
// left; the whole reserve comes back once the stacks are well clear again.
constexpr uint16_t STACK_RESERVE = 4096;
// The native stack keeps a matching reserve, this many bytes per byte.
constexpr uintptr_t NSTACK_RESERVE_FACTOR = 1024;

// True when less than the margin (and the reserve still held back) is left
// between the argument stack and the lowest frame (args_short), or on the
// stack region or the native stack (stack_short): the tests of every
// routine that goes deeper or pushes without bound and can refuse cleanly
// (eval, evlist, the binder, the reader).
inline bool args_short() {
  return uint32_t(refoff(SD.ev.argtop)) + STACK_MARGIN + SD.ev.reserve >= machine_sp();
}
// args_short() on every 16th call (counted in *n): for the hot loops that
// push at most four slots a turn, which so stay well within the margin.
inline bool args_short_every(uint32_t* n) { return (++*n & 15) == 0 && args_short(); }
inline bool stack_short() {
  return args_short() ||
         nstack_sp() < NSTACK_ADDR + NSTACK_MARGIN + NSTACK_RESERVE_FACTOR * SD.ev.reserve;
}
// True when the margin itself is all but gone (the reserve not counted):
// the fatal limit of the routines that cannot stop halfway, the
// collector's marking and DEACTIVE. It lies well below stack_short(), so
// that a collection or a deactivation just past eval's test completes.
inline bool stack_exhausted() {
  return uint32_t(refoff(SD.ev.argtop)) + STACK_MARGIN / 8 >= machine_sp() ||
         nstack_sp() < NSTACK_ADDR + NSTACK_MARGIN / 4;
}
// Hands half of the reserve over for reporting an exhausted stack: 1, or 0
// when nothing worth handing over is left.
int stack_grant();
// Reports an exhausted stack with msg on the error path, in the half of the
// reserve handed over (given back when an error hook returns); with no
// reserve left the program ends with msg.
Ref stack_report(const char* msg);
constexpr const char* EVAL_OUT_OF_STACK = "***> EVAL: out of stack space.\r";
// Restores the whole reserve when the stacks are well clear of it.
void stack_replenish();

// Pushes one reference on the argument stack (no margin test: eval tests
// before every list, and every loop that keeps values on the stack tests
// args_short() as it goes; DEACTIVE stops at the hard limit).
inline void argpush(Ref x) {
  wr32(SD.ev.argtop, 0, x);
  SD.ev.argtop += 4;
}
