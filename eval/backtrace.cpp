// The backtrace builtins: BAK_N answers what one frame of the environment
// stack is evaluating, BAKTRCE describes every frame, newest first.
#include "core/catalogue.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "memory/cells.h"
#include "symbols/lists.h"

namespace {

// (BAK_N n): the object of the frame n places below the newest.
Ref BAK_N(Ref args) {
  Ref n = first(args);
  if (tag(n) != TAG_INTEGER) return error("***> BAK_N: arg must be an integer.\n");
  uint32_t left = uint32_t(int_value(n));  // a negative count always runs out
  for (Ref f = SD.ev.topframe; f != NULLREF; f = frame::link(f), left--)
    if (left == 0) return protect(frame::object(f));
  return error("***> BAK_N: ran out of frames to examine.\n");
}

// (object frametype serial nbind resumable label), its cells still active.
Ref describe(Ref f) {
  Ref d = RAWCONS(frame::label(f), NIL);
  d = RAWCONS(frame::resumable(f) ? T : NIL, d);
  d = RAWCONS(mkinteger(frame::nbind(f)), d);
  d = RAWCONS(mkinteger(frame::serial(f)), d);
  d = RAWCONS(mkinteger(frame::frametype(f)), d);
  return RAWCONS(frame::object(f), d);
}

// (BAKTRCE mode): mode 0 lists the frames' objects, mode 1 their
// descriptions; newest frame first.
Ref BAKTRCE(Ref args) {
  Ref m = first(args);
  if (tag(m) != TAG_INTEGER) return error("***> BAKTRCE: param not an integer.\n");
  uint16_t mode = uint16_t(int_value(m));
  ListBuilder b(false);
  for (Ref f = SD.ev.topframe; f != NULLREF; f = frame::link(f)) {
    if (mode == 0) b.add(frame::object(f));
    else if (mode == 1) b.add(describe(f));
    else return error("***> BAKTRCE: bad arg.\n");
  }
  return protect(b.finish(NIL));
}

}  // namespace

BUILTIN_TABLE(backtrace_builtins,
              {"BAK_N", RS_CSUBR, BAK_N},
              {"BAKTRCE", RS_CSUBR, BAKTRCE});
