// Non-local transfers: unwinding to a target frame and resuming its
// context, THROW with its label matching, and DEACTIVE, which ends the
// collector-root state of freshly allocated objects.
#include "eval/control.h"

#include "eval/eval.h"
#include "eval/frames.h"
#include "reader/console.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "symbols/lists.h"
#include "core/diagnostics.h"

[[noreturn]] void POPUP(Ref target, uint16_t code) {
  NativeCtx* ctx = frame_ctx(target);
  if (frame::resumable(target) != 1 || ctx == nullptr) fatal(1, "***> POPUP(): bad target frame.\n");
  int16_t lexlevel = frame_lexlevel(target);
  while (SD.ev.topframe != target) {
    if (SD.ev.topframe == NULLREF || !POPFRAME()) fatal(1, "***> POPUP(): bad target frame.\n");
  }
  if (code != RESUME_CONTINUE) {
    POPFRAME();
  } else if (refoff(target) == SD.st.owner) {
    // A target that stays (a break loop that restarts, a tagbody that
    // goes on) gives up the streams made while it was the newest frame:
    // they belong to the computation just abandoned.
    release_streams(target);
  }
  // Reads left in the middle of a list leave no lexical level open.
  while (SD.sym.lexlevel > lexlevel) lexpop();
  SD.ev.resume_code = code;
  if (SD.ev.reserve != STACK_RESERVE) stack_replenish();
  ctx_resume(ctx);
}

int label_matches(Ref framelabel, Ref label) {
  if (framelabel == NIL) return 1;
  if (!is_list_cell(framelabel)) return framelabel == label;
  return member_tail(label, framelabel) != NIL;
}

Ref throw_target(Ref label) {
  for (Ref f = SD.ev.topframe; f != NULLREF; f = frame::link(f)) {
    uint16_t t = frame::frametype(f);
    if ((t == frame::CATCH || t == frame::BREAK) && label_matches(frame::label(f), label)) return f;
  }
  return NULLREF;
}

Ref THROW(Ref label, Ref valueform) {
  Ref f = throw_target(label);
  if (f == NULLREF) return error("***> THROW: unable to match throw label.\n");
  SD.ev.throwval = eval(valueform);
  POPUP(f, frame::frametype(f) == frame::CATCH ? RESUME_CATCH : RESUME_CONTINUE);
}

namespace {

// The walks that go deeper on the native stack test its margin first.
inline void deeper() {
  if (stack_exhausted()) fatal(1, "***> DEACTIVE: out of stack space.\n");
}

}  // namespace

void DEACTIVE_walk(Ref x) {
  while (x != NULLREF) {
    uint8_t* p = P(x);
    uint16_t w;
    std::memcpy(&w, p, 2);
    uint8_t t = uint8_t(w & TAG_MASK);
    if (!(w & ACTIVE_BIT) || t < TAG_SYMBOL) return;
    if ((DEACTIVE_LEAF_TAGS >> t) & 1) {
      w = uint16_t(w & ~ACTIVE_BIT);
      std::memcpy(p, &w, 2);
      return;
    }
    if (t == TAG_NODE || t == TAG_HANGER) {
      w = uint16_t(w & ~ACTIVE_BIT);
      std::memcpy(p, &w, 2);
      Ref a = car(x);
      if (a != NULLREF && is_active(a)) {
        deeper();
        DEACTIVE_walk(a);
      }
      x = cdr(x);  // the cdr chain is walked without recursion
      continue;
    }
    deeper();
    clear_active(x);
    switch (t) {
      case TAG_SYMBOL:
        if (is_lexical(x)) {
          DEACTIVE(sym_value(x));
          x = latom::dynamic(x);
        } else {
          DEACTIVE(atom::value(x));
          DEACTIVE(atom::function(x));
          DEACTIVE(atom::kind(x));
          DEACTIVE(atom::plist(x));
          DEACTIVE(atom::pname(x));
          DEACTIVE(atom::parent(x));
          DEACTIVE(atom::lexicals(x));
          x = atom::dirs(x);
        }
        continue;
      case TAG_ARRAY:
        if (array::eltype(x) == T) {
          Ref v = array::vector(x);
          uint32_t n = array::count(x);
          for (uint32_t i = 0; i < n; i++) DEACTIVE(rd32(v, 4 * i));
        }
        return;
      default:  // a free cell or an unassigned tag: left as it was
        set_active(x);
        printstr("***> DEACTIVE(): illegal tag.()\n");
        return;
    }
  }
}
