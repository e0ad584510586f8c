// Environment frames and the argument stack: pushing and popping frames,
// shallow binding and its undoing, assignment of variables and constants,
// the LET pre-binding step, and the collector and restore passes over both
// stacks.
#include "eval/frames.h"

#include "core/upcalls.h"
#include "core/attention.h"
#include "core/roots.h"
#include "eval/control.h"
#include "memory/collector.h"
#include "reader/console.h"
#include "streams/streams.h"

namespace {

constexpr Ref NLAMBDA_SYM = ressym(RS_NLAMBDA);
constexpr Ref VARSYM_SYM = ressym(RS_VARSYM);
constexpr Ref DEXPR_SYM = ressym(RS_DEXPR);

// Is the holder's kind the constant marker?
inline bool is_const_kind(Ref kind) {
  return SD.sym.constmark != NULLREF && kind == SD.sym.constmark;
}

int refuse_directory() {
  warning("***> SETATOM(): formal param is a directory.\n");
  return 0;
}

}  // namespace

void INITESTK() {
  SD.ev.topframe = NULLREF;
  SD.ev.framecount = 0;
  SD.ev.argbase = mkref(SS_PARA, 0);
  SD.ev.argtop = SD.ev.argbase;
  SD.ev.heldtop = 0;
  SD.ev.throwval = NIL;
  SD.ev.transval = NIL;
  SD.ev.resume_code = 0;
  for (RefWord& r : SD.ev.mv) r = NIL;
  SD.ev.mvcount = 0;
  SD.ev.mvpresent = 0;
  SD.ev.reserve = STACK_RESERVE;
  raise_eval_attention();  // the other states eval tests for: the slow way derives them
}

Ref PUSHFRAME(uint16_t type, Ref object, NativeCtx* ctx) { return pushframe_inline(type, object, ctx); }

int POPFRAME() {
  Ref f = SD.ev.topframe;
  if (f == NULLREF) {
    warning("***> POPFRAME(): empty environment stack.\n");
    return 0;
  }
  if (tag(f) != TAG_FRAME) {
    warning("***> POPFRAME(): stack probably bashed.\n");
    return 0;
  }
  if (SD.ev.framecount == 0) {
    warning("***> POPFRAME(): bad frame count\n");
    return 0;
  }
  if (frame::frametype(f) == frame::MACRO) {
    Ref d = frame::object(f);
    if (is_list_cell(d) && car(d) == NLAMBDA_SYM) set_car(d, rd32(f, MACRO_KIND));
  }
  if (frame::nbind(f) != 0) UNBIND(f);  // most frames bind nothing
  if (refoff(f) == SD.st.owner) release_streams(f);
  SD.ev.argtop = frame::argmark(f);
  SD.ev.topframe = frame::link(f);
  SD.ev.framecount--;
  return 1;
}

int bind_checked(Ref sym, Ref value) {
  argpush(is_symbol(sym) ? sym_value(sym) : sym);
  argpush(sym);
  Ref f = SD.ev.topframe;
  if (f != NULLREF) {
    frame::set_bindtop(f, SD.ev.argtop);
    frame::set_nbind(f, uint16_t(frame::nbind(f) + 1));
  }
  return setbinding_checked(sym, value);
}

int setbinding_checked(Ref sym, Ref value) {
  // The binding's end would give a directory its chain back but not its
  // kind: it would stay a variable and every symbol in it would be lost.
  if (is_symbol(sym) && atom::kind(dynamic_of(sym)) == DEXPR_SYM) return refuse_directory();
  return SETATOM(sym, value);
}

void unbind_underflow() { fatal(1, "***> BINDER: argument stack underflow.\n"); }

int SETATOM(Ref sym, Ref value) {
  if (!is_symbol(sym)) {
    warning("***> SETATOM(): formal parameter is not a symbol.\n");
    return 0;
  }
  Ref holder = dynamic_of(sym);
  Ref kind = atom::kind(holder);
  if (is_const_kind(kind)) {
    warning("***> SETATOM(): formal param is a constant.\n");
    return 0;
  }
  // Assigning a directory replaces its chain and makes it a variable, as
  // asked; the root stays, or the whole tree and every name would be gone.
  if (holder == SD.sym.root) return refuse_directory();
  atom::set_kind(holder, VARSYM_SYM);
  set_sym_value(sym, value);
  DEACTIVE(value);
  return 1;
}

int SETCONST(Ref sym, Ref value) {
  if (!is_symbol(sym)) {
    warning("***> SETCONST(): formal parameter is not a symbol.\n");
    return 0;
  }
  Ref holder = dynamic_of(sym);
  Ref k = atom::kind(holder);
  if (k != NIL && !is_const_kind(k)) {
    warning("***> SETCONST(): formal param is not a constant.\n");
    return 0;
  }
  atom::set_kind(holder, SD.sym.constmark);
  set_sym_value(sym, value);
  DEACTIVE(value);
  return 1;
}

int BLDVVLST(Ref varlist, Ref* vars, Ref* inits, Ref f) {
  if (tag(f) != TAG_FRAME) printstr("***> BLDVVLST(): frame bashed.\n");
  frame::set_nbind(f, 0);
  int i = 0;
  for (Ref p = varlist; p != NIL; p = cdr(p), i++) {
    Ref v = NULLREF, init = NIL;
    if (is_list_cell(p) && i < LET_MAX) {
      Ref e = car(p);
      if (is_symbol(e)) {
        v = e;
      } else if (is_list_cell(e) && is_symbol(car(e))) {
        v = car(e);
        if (is_list_cell(cdr(e))) init = car(cdr(e));
      }
    }
    if (v == NULLREF) {  // a bad element, a dotted tail, or too many
      warning("***> BINDER: bad local variable list.\n");
      return 0;
    }
    if (args_short()) {
      stack_report(EVAL_OUT_OF_STACK);
      return 0;
    }
    argpush(sym_value(v));
    argpush(v);
    frame::set_nbind(f, uint16_t(frame::nbind(f) + 1));
    frame::set_bindtop(f, SD.ev.argtop);
    vars[i] = v;
    inits[i] = init;
  }
  return 1;
}

void MARKESTK() { visit_frames(mark_slot, nullptr, ROOTS_MARK); }
void XTLTESTK(Ref (*xtlt)(Ref)) {
  translate_roots(visit_args, xtlt);
  translate_roots(visit_frames, xtlt);
}
