// Non-local transfers: unwinding to a target frame and resuming its
// context, THROW with its label matching.
#include "eval/control.h"

#include "eval/eval.h"
#include "eval/frames.h"
#include "reader/console.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "symbols/lists.h"
#include "core/upcalls.h"

// The frames' pops expanded in place: a GO loop unwinds one eval frame a
// turn.
[[noreturn]] void POPUP(Ref target, uint16_t code) {
  NativeCtx* ctx = frame_ctx(target);
  if (frame::resumable(target) != 1 || ctx == nullptr) fatal(1, "***> POPUP(): bad target frame.\n");
  int16_t lexlevel = frame_lexlevel(target);
  while (SD.ev.topframe != target) {
    if (SD.ev.topframe == NULLREF || !popframe_inline()) fatal(1, "***> POPUP(): bad target frame.\n");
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

