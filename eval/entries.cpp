// Builtin entries of the evaluator: the non-local control forms (CATCH,
// THROW, BLOCK, RETURN, TAGBODY, GO) and the special forms of
// forms.cpp, in the order they enter the catalogue.
#include "core/catalogue.h"
#include "eval/binder.h"
#include "eval/control.h"
#include "eval/eval.h"
#include "eval/forms.h"
#include "eval/frames.h"
#include "printer/printer.h"
#include "reader/console.h"
#include "symbols/lists.h"
#include "core/upcalls.h"

namespace {

// (CATCH tag-form . body)
Ref CATCH(Ref args) {
  Held body(rest(args));
  Ref tagv = eval(first(args));
  NativeCtx ctx;
  const PrintTarget out = print_target();
  const HeldMark held;
  Ref f = PUSHFRAME(frame::CATCH, body.get(), &ctx);
  frame::set_label(f, tagv);
  frame::set_resumable(f, 1);
  if (CTX_RECORD(&ctx)) {
    held.reset();
    set_print_target(out);
    return protect(SD.ev.throwval);
  }
  Ref r = EVPROGN(body.get());
  POPFRAME();
  return protect(r);
}

// (THROW label value-form), the label as written
Ref THROW_entry(Ref args) { return THROW(first(args), second(args)); }

// (BLOCK name . body)
Ref BLOCK(Ref args) {
  Ref body = rest(args);
  NativeCtx ctx;
  const PrintTarget out = print_target();
  const HeldMark held;
  Ref f = PUSHFRAME(frame::BLOCK, body, &ctx);
  frame::set_label(f, first(args));
  frame::set_resumable(f, 1);
  if (CTX_RECORD(&ctx)) {
    held.reset();
    set_print_target(out);
    return protect(SD.ev.transval);
  }
  Ref r = EVPROGN(body);
  if (!POPFRAME()) printstr("***> BLOCK: popframe failed.\n");
  return protect(r);
}

// (RETURN value): leaves the innermost block, whatever its name.
Ref RETURN(Ref args) {
  for (Ref f = SD.ev.topframe; f != NULLREF; f = frame::link(f)) {
    if (frame::frametype(f) == frame::BLOCK && frame::resumable(f) != 0) {
      SD.ev.transval = first(args);
      POPUP(f, RESUME_BLOCK);
    }
  }
  SD.ev.transval = NIL;
  return error("***> RETURN: unable to find enclosing block.\n");
}

// Binds every tag of a tagbody to (body . statements after the tag).
int bind_tags(Ref body) {
  // Kept in the stack region: the warning below may run a hook.
  Held tags(NIL), vals(NIL);
  for (Ref p = body; p != NIL; p = cdr(p)) {
    if (!is_list_cell(p)) {
      warning("***> TAGBODY(): tag body corrupted.\n");
      break;
    }
    Ref e = car(p);
    if (tag(e) == TAG_NODE) continue;
    if (args_short()) {  // each tag holds three cells and a binding
      stack_report(EVAL_OUT_OF_STACK);
      return 0;
    }
    tags.set(CONS(e, tags.get()));
    vals.set(CONS(CONS(body, cdr(p)), vals.get()));
  }
  return BINDER(tags.get(), vals.get());
}

// (TAGBODY . tags-and-statements)
Ref TAGBODY(Ref body) {
  NativeCtx ctx;
  const PrintTarget out = print_target();
  Ref f = PUSHFRAME(frame::TAGBODY, body, &ctx);
  frame::set_resumable(f, 1);
  frame::set_label(f, body);
  if (!bind_tags(body)) {
    Ref r = error("***> TAGBODY: binding error.\n");
    if (!POPFRAME()) printstr("***> BINDER: popframe failed.\n");
    return protect(r);
  }
  Ref r = NIL;
  {
    // Statement values are dropped, so the argument stack goes back to
    // this mark after each one: a loop of GOs runs in constant stack.
    const Held pc(frame::object(f));  // the binding's warnings may have moved body
    const ArgMark mark;
    const HeldMark held;
    if (CTX_RECORD(&ctx)) {
      held.reset();
      pc.set(SD.ev.transval);
      mark.reset();
      set_print_target(out);
    }
    for (Ref p = pc.get();;) {
      ArenaPtr<uint8_t> c = P(p);
      if (!list_tag(c)) {
        if (p != NIL) r = error("***> TAGBODY: pc is atomic.\n");
        break;
      }
      uint32_t s, next;
      std::memcpy(&s, c + node::CAR, 4);
      ArenaPtr<uint8_t> at = P(s);
      if ((at[0] & TAG_MASK) == TAG_NODE) {
        DEACTIVE_again(eval_node(s, at));
        mark.reset();
        c = P(pc.get());  // the statement may have moved the body
      }
      std::memcpy(&next, c + node::CDR, 4);
      pc.set(next);
      p = next;
    }
  }
  if (!POPFRAME()) printstr("***> TAGBODY: popframe() failed\n");
  return protect(r);
}

// (EVPROGN . body)
Ref EVPROGN_entry(Ref args) { return EVPROGN(args); }

// (GO tag)
Ref GO(Ref args) {
  ArenaPtr<uint8_t> a = P(args);
  uint32_t t = NIL;
  if (list_tag(a)) std::memcpy(&t, a + node::CAR, 4);
  ArenaPtr<uint8_t> at = P(t);
  if ((at[0] & TAG_MASK) != TAG_SYMBOL) return error("***> GO: attempted jump to non-atomic label.\n");
  // The tag's value, protected as eval gives it (eval_symbol reports an
  // unbound tag).
  uint32_t value;
  std::memcpy(&value, at + atom::VALUE, 4);
  const Ref v = value != UNBOUND ? protect_inline(value) : eval_symbol(t);
  ArenaPtr<uint8_t> binding = P(v);
  if (list_tag(binding)) {
    // The frames lie in the stack region, which never moves.
    uint32_t body, after;
    std::memcpy(&body, binding + node::CAR, 4);
    std::memcpy(&after, binding + node::CDR, 4);
    for (uint32_t f = SD.ev.topframe; f != NULLREF;) {
      const uint8_t* p = stack_at(f);
      uint16_t type;
      uint32_t label;
      std::memcpy(&type, p + frame::FRAMETYPE, 2);
      std::memcpy(&label, p + frame::LABEL, 4);
      if (type == frame::TAGBODY && label == body) {
        SD.ev.transval = after;
        POPUP(f, RESUME_CONTINUE);
      }
      std::memcpy(&f, p + frame::LINK, 4);
    }
  }
  return error("***> GO: unable to match go label.\n");
}

}  // namespace

BUILTIN_TABLE(eval_builtins,
    {"CATCH", RS_CNSUBR, CATCH},
    {"THROW", RS_CNSUBR, THROW_entry},
    {"BLOCK", RS_CNSUBR, BLOCK},
    {"RETURN", RS_CSUBR, RETURN},
    {"TAGBODY", RS_CNSUBR, TAGBODY},
    {"GO", RS_CNSUBR, GO},
    {"COND", RS_CNSUBR, COND},
    {"IF", RS_CNSUBR, IF},
    {"AND", RS_CNSUBR, AND},
    {"OR", RS_CNSUBR, OR},
    {"SETQ", RS_CNSUBR, SETQ},
    {"PROG1", RS_CNSUBR, PROG1},
    {"EVPROGN", RS_CNSUBR, EVPROGN_entry},
    {"LOOP", RS_CNSUBR, LOOP},
    {"LET", RS_CNSUBR, LET},
    {"LET*", RS_CNSUBR, LETSTAR},
    {"VALUES-LIST", RS_CSUBR, VALUES_LIST},
    {"EVALUATED-LIST", RS_CNSUBR, EVALUATED_LIST},
    {"MULTIPLE-VALUE-LIST", RS_CNSUBR, MULTIPLE_VALUE_LIST},
    {"MULTIPLE-VALUE-CALL", RS_CNSUBR, MULTIPLE_VALUE_CALL},
    {"MULTIPLE-VALUE-BIND", RS_CNSUBR, MULTIPLE_VALUE_BIND},
    {"MULTIPLE-VALUE-PROG1", RS_CNSUBR, MULTIPLE_VALUE_PROG1},
    {"MULTIPLE-VALUE-SETQ", RS_CNSUBR, MULTIPLE_VALUE_SETQ},
    {"MACROEXPAND", RS_CSUBR, MACROEXPAND});
