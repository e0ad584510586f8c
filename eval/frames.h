// Environment frames (records in the stack region, newest lowest), the
// argument stack, binding and assignment.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/stack.h"
#include "dos/context.h"
#include "symbols/lists.h"

// Room for the variables and init forms of one LET.
constexpr int LET_MAX = 256;

// Clears both stacks: no frame, argtop = argbase (start-up).
void INITESTK();

// The bytes of the context field after the context's address: a macro
// frame keeps there the kind symbol its definition had before expansion,
// the frames a transfer can target the reader's lexical level at the push.
constexpr uint32_t MACRO_KIND = frame::CONTEXT + 8;
constexpr uint32_t PUSH_LEXLEVEL = frame::CONTEXT + 8;

// Reserves a frame record below the lowest one and pushes it; the pushing
// activation passes the context it records for resumable frames.
Ref PUSHFRAME(uint16_t type, Ref object, NativeCtx* ctx);
// PUSHFRAME expanded in place, for eval's frame around every list form.
inline Ref pushframe_inline(uint16_t type, Ref object, NativeCtx* ctx) {
  uint16_t sp = machine_sp();
  if (uint32_t(refoff(SD.ev.argtop)) + frame::SIZE > sp)
    fatal(1, EVAL_OUT_OF_STACK);  // never over the argument stack
  Ref f = mkref(SS_PARA, uint16_t(sp - frame::SIZE));
  wr16(f, 0, TAG_FRAME);
  wr16(f, frame::FRAMETYPE, type);
  wr32(f, frame::LINK, SD.ev.topframe);
  std::memset(P(f) + frame::CONTEXT, 0, frame::CONTEXT_BYTES);
  std::memcpy(P(f) + frame::CONTEXT, &ctx, sizeof ctx);
  wr16(f, frame::RESUMABLE, 0);
  wr16(f, frame::SERIAL, SD.ev.framecount);
  SD.ev.framecount++;
  wr16(f, frame::NBIND, 0);
  wr32(f, frame::OBJECT, object);
  wr32(f, frame::LABEL, NIL);
  wr32(f, frame::ARGMARK, SD.ev.argtop);
  wr32(f, frame::BINDTOP, NULLREF);
  if (type == frame::MACRO && is_list_cell(object)) wr32(f, MACRO_KIND, car(object));
  if (type == frame::CATCH || type == frame::BLOCK || type == frame::TAGBODY || type == frame::BREAK)
    wr16(f, PUSH_LEXLEVEL, uint16_t(SD.sym.lexlevel));
  SD.ev.topframe = f;
  return f;
}
// PUSHFRAME of eval's frame around a list form, marked resumable at once:
// the same 42 bytes, below sp, the machine_sp() eval's stack test has just
// found the margin free below. Fields that border on zeros are stored
// widened by them (the link with the context's first bytes, the serial
// with nbind, argmark with bindtop), the context's end with resumable as
// one constant. The frame's reference and address are sp's less the
// frame's size, with no wrap (sp lies well above the argument stack's base).
inline Ref push_eval_frame(Ref object, uint16_t sp) {
  static_assert(frame::FRAMETYPE == 2 && frame::LINK == 4 && frame::CONTEXT == 8 &&
                frame::CONTEXT_BYTES == 12 && frame::RESUMABLE == 20 && frame::SERIAL == 22 &&
                frame::NBIND == 24 && frame::OBJECT == 26 && frame::LABEL == 30 &&
                frame::ARGMARK == 34 && frame::BINDTOP == 38 && frame::SIZE == 42);
  static_assert(sizeof(NativeCtx*) == 8);
  const uint32_t below = uint32_t(sp) - frame::SIZE;
  const Ref f = (uint32_t(SS_PARA) << 16) + below;
  const uint32_t head = TAG_FRAME | uint32_t(frame::EVAL) << 16;
  const uint32_t link = SD.ev.topframe;
  const uint64_t noctx = 0;                               // the context's first 8 bytes
  const uint64_t ctx_end = uint64_t(1) << 48;             // its last 6 bytes, resumable 1
  const uint32_t serial = SD.ev.framecount;               // and nbind 0
  const uint32_t obj = object, label = NIL;
  const uint64_t mark = uint32_t(SD.ev.argtop);           // and bindtop null
  uint8_t* p = arena_at((uint32_t(SS_PARA) << 4) + below);
  std::memcpy(p, &head, 4);
  std::memcpy(p + frame::LINK, &link, 4);
  std::memcpy(p + frame::CONTEXT, &noctx, 8);
  std::memcpy(p + frame::RESUMABLE - 6, &ctx_end, 8);
  std::memcpy(p + frame::SERIAL, &serial, 4);
  std::memcpy(p + frame::OBJECT, &obj, 4);
  std::memcpy(p + frame::LABEL, &label, 4);
  std::memcpy(p + frame::ARGMARK, &mark, 8);
  SD.ev.framecount++;
  SD.ev.topframe = f;
  return f;
}
VK_MAY_EVAL int POPFRAME();
// Ends the program: the binding pairs of a frame reach below argbase.
[[noreturn]] void unbind_underflow();
// Gives the binding pairs of frame f their old values back, newest first;
// expanded in place, so that eval's pop of a frame with bindings calls
// nothing.
inline void UNBIND(Ref f) {
  // The frame, the pairs and argbase all lie in the stack region, which
  // never moves.
  const uint8_t* fp = stack_at(f);
  uint16_t n;
  std::memcpy(&n, fp + frame::NBIND, 2);
  if (n == 0) return;
  uint32_t top;
  std::memcpy(&top, fp + frame::BINDTOP, 4);
  // The n pairs lie directly below bindtop; they must all be above argbase.
  const int32_t low = int32_t(refoff(top)) - 8 * int32_t(n);
  if (refseg(top) != SS_PARA || low < int32_t(refoff(SD.ev.argbase)))
    unbind_underflow();
  // Each pair: the old value, then the symbol; the newest first, counted
  // down to the lowest, pair i (from 1) at below + 8i.
  const uint8_t* const below = stack_at(mkref(SS_PARA, uint16_t(low))) - 8;
  size_t i = n;
  do {
    uint32_t sym, old;
    std::memcpy(&sym, below + 8 * i + 4, 4);
    ArenaPtr<uint8_t> s = P(sym);
    if ((s[0] & TAG_MASK) == TAG_SYMBOL) {
      std::memcpy(&old, below + 8 * i, 4);
      std::memcpy(s + atom::VALUE, &old, 4);
    }
    // The count stays the loop's one variable, the pairs addressed by it
    // (GCC would otherwise step a pointer beside it and compare the two).
    asm("" : "+r"(i));
  } while (--i != 0);
}
// True when the frame at p holds binding pairs.
inline bool frame_binds(const uint8_t* p) {
  uint16_t nbind;
  std::memcpy(&nbind, p + frame::NBIND, 2);
  return nbind != 0;
}
// The pop of the newest frame f, at p, once it is known to be sound, no
// macro frame and the owner of no stream: its bindings undone, argtop back
// to its mark, the frame unlinked. pop_unbound_frame_at: the same for a
// frame that holds no bindings.
inline void pop_unbound_frame_at(const uint8_t* p) {
  uint32_t argmark, link;
  std::memcpy(&argmark, p + frame::ARGMARK, 4);
  std::memcpy(&link, p + frame::LINK, 4);
  SD.ev.argtop = argmark;
  SD.ev.topframe = link;
  SD.ev.framecount--;
}
inline void pop_frame_at(Ref f, const uint8_t* p) {
  if (frame_binds(p)) UNBIND(f);
  pop_unbound_frame_at(p);
}
// POPFRAME expanded in place, for eval's frame around every list form and
// the frames a transfer unwinds: a sound frame that is no macro frame and
// owns no stream is popped here, its bindings undone; anything else goes
// through POPFRAME and its checks. An eval frame's tag and frame type are
// tested as one word. The frame lies in the stack region, which never
// moves.
VK_MAY_EVAL inline int popframe_inline() {
  Ref f = SD.ev.topframe;
  if (f == NULLREF || SD.ev.framecount == 0 || refoff(f) == SD.st.owner) return POPFRAME();
  const uint8_t* p = stack_at(f);
  uint32_t head;
  std::memcpy(&head, p, 4);
  if ((head & (0xFFFF0000u | TAG_MASK)) != (uint32_t(frame::EVAL) << 16 | TAG_FRAME) &&
      ((head & TAG_MASK) != TAG_FRAME || head >> 16 == frame::MACRO))
    return POPFRAME();
  pop_frame_at(f, p);
  return 1;
}
// BINDATOM of every case: the pair pushed, then SETBINDING (its warnings).
VK_MAY_EVAL int bind_checked(Ref sym, Ref value);
// Binds sym to value in the newest frame: its old value and sym pushed as a
// binding pair, then the value set. A plain variable (the parameters of
// every call after the first) is bound here in place, without the checks,
// which it passes; every other symbol goes through bind_checked.
VK_MAY_EVAL inline int BINDATOM(Ref sym, Ref value) {
  ArenaPtr<uint8_t> p = P(sym);
  if (!plain_variable(sym, p)) return bind_checked(sym, value);
  uint32_t old;
  std::memcpy(&old, p + atom::VALUE, 4);
  argpush(old);
  argpush(sym);
  Ref f = SD.ev.topframe;
  if (f != NULLREF) {
    uint8_t* fp = stack_at(f);
    uint32_t top = SD.ev.argtop;
    uint16_t n;
    std::memcpy(fp + frame::BINDTOP, &top, 4);
    std::memcpy(&n, fp + frame::NBIND, 2);
    n = uint16_t(n + 1);
    std::memcpy(fp + frame::NBIND, &n, 2);
  }
  set_plain_value(p, value);
  return 1;
}
// SETBINDING of anything but a plain variable: the checks and warnings.
VK_MAY_EVAL int setbinding_checked(Ref sym, Ref value);
// SETATOM for the value of a new binding (a parameter, a LET variable, a
// tag): refuses a directory, which the binding's end would not give back.
// A plain variable passes every check and is set here in place.
VK_MAY_EVAL inline int SETBINDING(Ref sym, Ref value) {
  ArenaPtr<uint8_t> p = P(sym);
  if (!plain_variable(sym, p)) return setbinding_checked(sym, value);
  set_plain_value(p, value);
  return 1;
}
// Saves the old value of every variable of a LET as a binding pair of the
// let frame f and collects variables and init forms (arrays of LET_MAX).
VK_MAY_EVAL int BLDVVLST(Ref varlist, Ref* vars, Ref* inits, Ref f);
// Marks the objects and labels of the environment frames (the collector
// marks them through the root registry; this walks that part alone).
void MARKESTK();
// Translates both stacks after an image is restored, with the restore's
// pointer translation.
void XTLTESTK(Ref (*xtlt)(Ref));

// The resumption context recorded in a frame (null for frames that are
// never resumed).
inline NativeCtx* frame_ctx(Ref f) {
  NativeCtx* c;
  std::memcpy(&c, stack_at(f) + frame::CONTEXT, sizeof c);
  return c;
}
// The reader's lexical level when the frame was pushed (a catch, block,
// tagbody or break frame): a transfer to the frame closes the levels of
// the reads it abandons.
inline int16_t frame_lexlevel(Ref f) {
  int16_t l;
  std::memcpy(&l, stack_at(f) + PUSH_LEXLEVEL, 2);
  return l;
}
