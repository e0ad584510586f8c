// Delivery of diagnostics: the error path with its hook, label and break
// loop, warnings, plain messages, the memory sentinel, the break loop
// itself and the keyboard-interrupt handler and service.
#include "core/upcalls.h"
#include "dos/dos.h"
#include "eval/control.h"
#include "eval/eval.h"
#include "eval/frames.h"
#include "memory/relocate.h"
#include "printer/printer.h"
#include "reader/console.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "symbols/lists.h"
#include "symbols/strings.h"
#include "core/staticdata.h"
#include "toplevel/diagnostics.h"

namespace {

RefWord& status(int slot) { return SD.sys.status[slot]; }

void reset_console() { initstrm(0, "CONSOLE"); }

// Evaluates (hook arg).
Ref call_hook(Ref hook, Ref arg) { return drill_at_hook(eval(LIST2(hook, arg))); }

// Without a hook: throw NIL to the error label when something receives it,
// otherwise enter a break loop with the message.
Ref errdefault(Ref m) {
  Ref label = status(ST_ERROR_LABEL);
  if (label != NIL && throw_target(label) != NULLREF) {
    Held kept(label);
    PRINT(m);
    return THROW(kept.get(), NIL);
  }
  LBREAK(m);
}

Ref part_object(ErrPart p) { return p.text ? textstr(p.text) : p.obj; }

}  // namespace

Ref error(const char* msg) {
  reset_console();
  Ref s = textstr(msg);
  Ref hook = status(ST_ERROR_HOOK);
  if (hook != NIL) return call_hook(hook, s);
  return errdefault(s);
}

Ref error3(ErrPart a, ErrPart b, ErrPart c) {
  reset_console();
  Ref pa = part_object(a), pb = part_object(b), pc = part_object(c);
  Ref m = CONS(pa, CONS(pb, CONS(pc, NIL)));
  Ref hook = status(ST_ERROR_HOOK);
  // The message list is handed over quoted: evaluated as a form it would
  // evaluate its own parts, among them the unbound symbol being reported.
  if (hook != NIL) return call_hook(hook, QUOTED(m));
  return errdefault(m);
}

Ref warning(const char* msg) {
  Ref hook = status(ST_WARNING_HOOK);
  if (hook != NIL) return call_hook(hook, textstr(msg));
  printstr(msg);
  memory_may_move();  // as if a hook had run: the caller goes on
  return T;
}

void plainmsg(const char* msg) { printstr(msg); }

int memsentinel_intact() { return integchk(comm::AREA, comm::BYTES); }

int memsentinel(const char* msg) {
  if (memsentinel_intact()) return 1;
  printstr(msg);
  return 0;
}

namespace {

// What a break loop's frame, its read and evaluation of a short list take
// of the stack region (bytes) and of the held slots, on top of the margins
// eval and the reader test.
constexpr uint32_t BREAK_LOOP_ARGS = 256, BREAK_LOOP_HELD = 32;

bool break_loop_short() {
  return stack_short() || !held_room(BREAK_LOOP_HELD) ||
         uint32_t(refoff(SD.ev.argtop)) + STACK_MARGIN + SD.ev.reserve + BREAK_LOOP_ARGS >= machine_sp();
}

// Every error in a break loop opens a deeper one, and a throw only ever
// reaches the innermost: a long session can nest them until the next one
// could not read a list, and nothing typed could leave it. The evaluation
// is then abandoned as a throw to the top-level loop would abandon it (its
// frames popped, their bindings undone, their streams closed), and that
// loop reads again.
[[noreturn]] void back_to_toplevel(Ref m) {
  PRINT(m);
  printstr("\n***> LBREAK(): break loops nested too deeply; back to the top level.\n");
  while (SD.ev.topframe != SD.sys.loop_topframe) {
    if (SD.ev.topframe == NULLREF || !POPFRAME()) fatal(1, "***> POPUP(): bad target frame.\n");
  }
  while (SD.sym.lexlevel > 0) lexpop();
  SD.ev.argtop = SD.sys.loop_argtop;
  if (SD.ev.reserve != STACK_RESERVE) stack_replenish();
  ctx_resume(SD.sys.loop_ctx);
}

}  // namespace

void LBREAK(Ref m) {
  if (break_loop_short() && SD.sys.loop_ctx != nullptr) back_to_toplevel(m);
  SD.sys.breaklevel = wrap_add(SD.sys.breaklevel, 1);
  NativeCtx ctx;
  volatile uint32_t at = PUSHFRAME(frame::BREAK, m, &ctx);
  frame::set_label(at, status(ST_BREAK_LABEL));
  frame::set_resumable(at, 1);
  // A THROW that reaches this frame (code 1) restarts the loop below.
  const HeldMark held;
  (void)CTX_RECORD(&ctx);
  const Ref f = at;  // in the stack region, which never moves
  Ref mark = frame::argmark(f);
  for (;;) {
    held.reset();
    SD.ev.topframe = f;
    SD.ev.argtop = mark;
    prnt_console();
    PRINT(frame::object(f));
    printstr("\n<");
    prntint(SD.sys.breaklevel);
    printstr(">: ");
    reset_console();
    Held x(readconsole());
    Ref v = eval(x.get());
    PRINT(v);
    DEACTIVE(x.get());
  }
}

Ref kbdservice() {
  SD.sys.kbdflag = uint16_t(SD.sys.kbdflag & ~1u);
  Ref label = status(ST_BREAK_LABEL);
  if (throw_target(label) != NULLREF) return THROW(label, T);
  return NIL;
}
