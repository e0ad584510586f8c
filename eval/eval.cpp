// The evaluator's core: eval by tag, apply with the reserved operators and
// the definition kinds, builtin calls through the designator table, list
// evaluation, bodies, result protection, macro expansion and displacement.
#include "eval/eval.h"

#include <type_traits>

#include "core/attention.h"
#include "core/catalogue.h"
#include "eval/arith.h"
#include "eval/binder.h"
#include "eval/control.h"
#include "eval/frames.h"
#include "memory/relocate.h"
#include "printer/printer.h"
#include "reader/console.h"
#include "symbols/directories.h"
#include "symbols/lists.h"
#include "core/upcalls.h"

namespace {

constexpr Ref FIN_SYM = ressym(RS_FIN);

// Reports the exhausted stack; the report and the break loop it may enter
// run in the half of the reserve handed over. With no reserve left the
// program ends.
Ref stack_error() { return stack_report(EVAL_OUT_OF_STACK); }

// Replaces the call form, where it stands as a direct element of the
// object of the newest frame that holds it, by its expansion.
void displace(Ref form, Ref expansion) {
  for (Ref f = SD.ev.topframe; f != NULLREF; f = frame::link(f)) {
    Ref o = frame::object(f);
    Ref p = o;
    while (is_list_cell(p) && car(p) != form) p = cdr(p);
    if (!is_list_cell(p)) continue;
    for (; is_list_cell(p); p = cdr(p))
      if (car(p) == form) set_car(p, expansion);
    return;
  }
}

// evargs' answer: the list of the values, or, when the list was refused,
// failed, the error path's value (NULLREF otherwise). One word returned in
// a register: the list in its low half, failed in its high half, so that
// the common way's answer is the list alone.
struct ArgValues {
  uint64_t w;
  Ref list() const { return uint32_t(w); }
  Ref failed() const { return uint32_t(w >> 32); }
};
// The same word as evargs' own functions pass it on: a plain integer, so
// that a call whose answer is answered as it is becomes a jump.
using ArgWord = uint64_t;
inline ArgWord arg_list(Ref list) { return uint32_t(list); }
inline ArgWord arg_refused(Ref failed) { return uint64_t(uint32_t(failed)) << 32 | uint32_t(NIL); }
ArgWord evargs_word(Ref args);
inline ArgValues evargs(Ref args) { return {evargs_word(args)}; }
Ref apply_value(Ref f, Ref args, Ref form);
Ref apply_value_inline(Ref f, Ref args, Ref form);
Ref apply_csubr(Builtin fn, Ref args);

// Reports a failed lambda-list binding, naming the function: the car of
// the call form, the object of the frame of the call (apply runs in the
// eval or apply frame around it, and nothing else is left pushed when the
// binder returns).
Ref binding_error(const char* msg) {
  printstr(msg);
  Ref name = first(frame::object(SD.ev.topframe));
  if (is_symbol(name))
    PRNTOBJ(name, 0);
  else
    printstr("ANONYMOUS");
  PRNTNL();
  return error("");
}

// The builtin entry named by the designator of definition d, or null;
// entry_at for a definition whose cell c its caller has decoded.
// The designator's tag word and the low word of its value, the offset,
// are read as one word and tested together: an integer with offset zero.
[[gnu::always_inline]] inline Builtin entry_at(ArenaPtr<uint8_t> c) {
  static_assert(number::VALUE == 2);
  uint32_t des;
  std::memcpy(&des, c + node::CDR, 4);
  ArenaPtr<uint8_t> n = P(des);
  uint32_t head;
  std::memcpy(&head, n, 4);
  if ((head & (0xFFFF0000u | TAG_MASK)) != TAG_INTEGER) return nullptr;
  uint16_t paragraph;
  std::memcpy(&paragraph, n + number::VALUE + 2, 2);
  return builtin_entry(paragraph);
}
[[gnu::always_inline]] inline Builtin entry_of(Ref d) { return entry_at(P(d)); }

Ref bad_designator(Ref d) {
  return error3(etext("***> APPLY: bad builtin designator: "), eobj(d), etext(""));
}

// Calls the builtin entry named by the designator of definition d.
Ref call_builtin(Ref d, Ref args) {
  Builtin fn = entry_of(d);
  return fn == nullptr ? bad_designator(d) : fn(args);
}

// The reserved operators that take their arguments unevaluated, but for
// QUOTE: out of line, so that the list form's evaluation keeps nothing
// across their calls.
[[gnu::noinline]] Ref reserved_unevaluated(uint8_t op, Ref args) {
  switch (op) {
    case RS_CDQ: return CD(first(args));
    case RS_FIN: return FIN_SYM;
    case RS_MCDQ: return MCD(first(args));
    default: return SET(first(args), second(args));  // SETQQ
  }
}

// The reserved operators CDQ ... + (tags 0 to 8), the commonest (- and +,
// then QUOTE) tested first. - , +, GLOBAL and PUTD evaluate their
// arguments, as a builtin called with them.
[[gnu::always_inline]] inline Ref reserved_operator(uint8_t op, Ref args) {
  if (op == RS_MINUS) return apply_csubr(MINUS, args);
  if (op == RS_PLUS) return apply_csubr(PLUS, args);
  if (op == RS_QUOTE) return first(args);
  switch (op) {
    case RS_GLOBAL: return apply_csubr(GLOBAL, args);
    case RS_PUTD: return apply_csubr(PUTD, args);
    default: return reserved_unevaluated(op, args);
  }
}

}  // namespace


namespace {

// eval's tests before a list form in the rarer states, in their order: a
// keyboard interrupt pending, or part of the stack reserve handed over.
// True when the stacks are short.
[[gnu::noinline]] bool eval_attention() {
  kbdpoll();
  if (eval_stack_short()) return true;
  if (SD.ev.reserve != STACK_RESERVE) stack_replenish();
  return false;
}

// A list form under the eval hook: the hook runs with itself switched off,
// or its own forms would reach it again without end; it is switched on
// again afterwards unless the hook set the eval hook itself (to NIL, to
// end it, or to another hook), which then stays as the hook left it.
[[gnu::noinline]] Ref eval_hooked(Ref x, Ref hook) {
  Held kept(hook);
  const uint16_t outer = SD.ev.hookset;
  SD.ev.hookset = 0;
  SD.sys.status[ST_EVAL_HOOK] = NIL;
  Ref r = drill_at_hook(eval(LIST2(hook, x)));
  if (SD.ev.hookset == 0) {
    SD.sys.status[ST_EVAL_HOOK] = kept.get();
    raise_eval_attention();
  }
  SD.ev.hookset = uint16_t(outer | SD.ev.hookset);
  return r;
}

// eval's protect of a list form's value. NIL, the commonest value that
// is never pushed, is not decoded.
[[gnu::always_inline]] inline Ref eval_value_protect(Ref r) {
  if (!commarea_unchanged()) [[unlikely]] return protect(r);
  if (r == NIL) return r;
  return protect_held(r);
}

// The pop of the eval frame f a list form pushed, once it holds bindings,
// and the protect of the form's value r: out of line, so that the common
// way keeps r across no call.
[[gnu::noinline]] Ref eval_frame_unbind(Ref f, Ref r) {
  UNBIND(f);
  pop_unbound_frame_at(stack_at(f));
  return eval_value_protect(r);
}

// The end of a list form whose eval frame f is no longer the newest (a
// frame left above it by a pop that failed) or owns a stream: argtop goes
// back to the frame's mark, which nothing rewrites and only this
// activation's return pops, and the newest frame is popped the whole way.
[[gnu::noinline]] Ref eval_frame_left(Ref f, Ref r) {
  SD.ev.argtop = frame::argmark(f);
  return eval_frame_done(r);
}

// A list form in its eval frame, pushed below sp: the application (or,
// in the rarer states, the drill's move when due and the eval hook), the
// frame popped and the value protected. The frame is marked resumable but
// records no context, since no transfer targets an eval frame. c: the
// form's cell, as its caller decoded it (read again after the drill's
// move, and in the checking build).
template <bool RARE>
[[gnu::always_inline]] inline Ref eval_in_frame(Ref x, ArenaPtr<uint8_t> c, uint16_t sp) {
  const Ref f = push_eval_frame(x, sp);
  memory_may_move();
  // The frame's copy is translated, the local is not (and in the checking
  // build the local is stale after the move point).
  if (RARE && drill_due()) {
    relocation_drill();
    x = frame::object(f);
  }
  if (REFS_CHECKED) x = frame::object(f);
  if (RARE) {
    Ref hook = SD.sys.status[ST_EVAL_HOOK];
    if (hook != NIL) return eval_frame_done(eval_hooked(x, hook));
  }
  if (RARE || REFS_CHECKED) c = P(x);
  uint32_t fn, args;
  std::memcpy(&fn, c + node::CAR, 4);
  std::memcpy(&args, c + node::CDR, 4);
  const Ref r = apply_value_inline(fn, args, x);
  // The frame pushed above, still the newest and owning no stream, is
  // popped here as popframe_inline would pop it, without testing again
  // what nothing has rewritten since the push: its tag and type, and the
  // frame count it raised. The frame lies in the stack region, which
  // never moves.
  if (SD.ev.topframe == f && refoff(f) != SD.st.owner) [[likely]] {
    const uint8_t* p = stack_at(f);
    if (frame_binds(p)) [[unlikely]] return eval_frame_unbind(f, r);
    pop_unbound_frame_at(p);
    return eval_value_protect(r);
  }
  return eval_frame_left(f, r);
}

// A list form the slow way: in the rarer states (a keyboard interrupt
// pending, part of the stack reserve handed over, the drill, an eval
// hook), with no frame yet, or with the stacks short. Their summary is
// derived again first, so that the next form takes the common way if
// none holds any longer.
[[gnu::noinline]] Ref eval_list_slow(Ref x) {
  derive_eval_attention();
  if (SD.sys.kbdflag == 1 || SD.ev.reserve != STACK_RESERVE) {
    if (eval_attention()) return protect(stack_error());
  } else if (eval_stack_short_with(STACK_RESERVE, machine_sp())) {
    return protect(stack_error());
  }
  return eval_in_frame<true>(x, P(x), machine_sp());
}

// A list form: one eval frame around its application; kept out of eval,
// so that symbols and numbers do not pay for it. The common case (none of
// the rarer states, a frame below which to push, the stacks clear) is
// tested first, with one test for the states, the rest out of line. c:
// the form's cell, which its caller has decoded.
[[gnu::noinline]] Ref eval_list_at(Ref x, ArenaPtr<uint8_t> c) {
  // The lowest frame's offset, 0 with none (then the stack test fails and
  // the slow way finds the top of the region). The stack test takes the
  // whole reserve as held back, which the rarer states include, and fails
  // too when they may hold.
  const uint16_t sp = refoff(SD.ev.topframe);
  // The native stack as nstack_sp() finds it, the frame address, taken
  // from the return address's place so that no frame pointer is kept.
  const uintptr_t nsp = reinterpret_cast<uintptr_t>(__builtin_dwarf_cfa()) - 16;
  if (eval_attention_or_short(sp) || nstack_short_with(STACK_RESERVE, nsp)) [[unlikely]]
    return eval_list_slow(x);
  return eval_in_frame<false>(x, c, sp);
}
inline Ref eval_list(Ref x) { return eval_list_at(x, P(x)); }

[[gnu::noinline]] Ref eval_unbound(Ref x) {
  return protect(error3(etext("***> EVAL: variable "), eobj(x), etext(" is unbound")));
}

[[gnu::noinline]] Ref eval_bad_tag() {
  return protect(error("***> EVAL: expression has bad tag.\r"));
}

// eval of the symbol x, at p: its value, protected.
[[gnu::always_inline]] inline Ref eval_symbol_at(Ref x, ArenaPtr<uint8_t> p) {
  uint32_t v;
  std::memcpy(&v, p + atom::VALUE, 4);
  if (v == UNBOUND) [[unlikely]] return eval_unbound(x);
  return protect_inline(v);
}

// eval expanded in place, for the evaluator's own loops.
[[gnu::always_inline]] inline Ref eval_inline(Ref x) {
  ArenaPtr<uint8_t> p = P(x);
  const uint8_t t = p[0] & TAG_MASK;
  if (t == TAG_NODE) return eval_list_at(x, p);
  if (t == TAG_SYMBOL) return eval_symbol_at(x, p);
  if (t < TAG_SYMBOL) return x;
  if (t < TAG_NODE) return protect_object(x, p);
  return eval_bad_tag();
}

}  // namespace

Ref eval(Ref x) { return eval_inline(x); }
Ref eval_node(Ref x, ArenaPtr<uint8_t> c) { return eval_list_at(x, c); }
Ref eval_symbol(Ref x) { return eval_symbol_at(x, P(x)); }

namespace {

// The refusal of a body that is not a proper list.
[[gnu::noinline]] Ref bad_body() { return error("***> EVPROGN(): arg not a legal list.\n"); }

// The value of the body in at (which walks it), not protected again:
// each statement's value is protected by its eval, and stays on the
// argument stack until the enclosing eval sets argtop back. A body so long
// that its values would reach the frames is refused as a deep recursion is.
Ref walk_body(const Held& at) {
  Ref r = NIL;
  uint32_t turns = 0;
  for (Ref p = at.get(); p != NIL;) {
    ArenaPtr<uint8_t> c = P(p);
    const uint8_t t = c[0] & TAG_MASK;
    if (t != TAG_NODE && t != TAG_HANGER) return bad_body();
    if (args_short_every(&turns)) return stack_error();
    uint32_t form;
    std::memcpy(&form, c + node::CAR, 4);
    r = eval_inline(form);
    p = cdr(at.get());
    at.set(p);
  }
  return r;
}

// The value of body, walked from a slot of its own (out of line, so that
// a lambda's application keeps that slot off its common way).
[[gnu::noinline]] Ref body_value(Ref body) {
  const Held at(body);
  return walk_body(at);
}

// The kinds of definition d that evaluate their arguments or bind them,
// and the macros: each out of line, so that apply_value itself keeps no
// registers or locals and passes every call on as a jump.

// A builtin called with its arguments evaluated: fn, the entry its
// definition's designator names (a code address, the same in a restored
// run), or null for a bad designator, which is reported after the
// arguments were evaluated.
[[gnu::noinline]] Ref apply_csubr(Builtin fn, Ref args) {
  const ArgValues vals = evargs(args);
  return vals.failed() != NULLREF ? vals.failed() : fn(vals.list());
}
[[gnu::noinline]] Ref apply_bad_designator(Ref d, Ref args) {
  Held def(d);
  const Ref failed = evargs(args).failed();
  return failed != NULLREF ? failed : bad_designator(def.get());
}

// args_short(), kept out of the loops that test it every 16th turn.
[[gnu::noinline]] bool args_short_out_of_line() { return args_short(); }

// The one slot holds the definition (a list cell), then walks its body.
// The lambda list and the body are read from the cell after the
// definition's head once the arguments are evaluated; the binding's lean
// loop expanded here binds most calls whole, writing nothing a list cell
// holds, and then the body read there is walked here, as walk_body walks
// it, the first statement without the room test (which only every 16th
// takes). After any other binding (which may have evaluated a default form
// that rewrote the definition) the body is read again and walked from a
// slot of its own, the same slot, taken once the definition's is given up.
[[gnu::noinline]] Ref apply_lambda(Ref d, Ref args) {
  Ref again;
  {
    const Held def(d);
    const ArgValues evaluated = evargs(args);
    if (evaluated.failed() != NULLREF) return evaluated.failed();
    const Ref vals = evaluated.list();
    const Ref after = cdr(def.get());
    uint32_t formals = NIL, body = NIL;
    ArenaPtr<uint8_t> c = P(after);
    if (list_tag(c)) {
      std::memcpy(&formals, c + node::CAR, 4);
      std::memcpy(&body, c + node::CDR, 4);
    }
    // A value protect may have left active takes BINDER's way, which
    // deactivates what it binds, and then the body is read again.
    const int bound = deactive_left_active ? int(BINDER(formals, vals) != 0)
                                           : bind_leading<true>(formals, vals, 0);
    if (bound == BOUND_IN_PLACE) [[likely]] {
      def.set(body);
      ArenaPtr<uint8_t> b = P(body);
      if (!list_tag(b)) return body == NIL ? NIL : bad_body();  // NIL: no statement
      for (uint32_t turns = 1;;) {
        uint32_t form;
        std::memcpy(&form, b + node::CAR, 4);
        ArenaPtr<uint8_t> fc = P(form);
        Ref r;
        if ((fc[0] & TAG_MASK) == TAG_NODE) [[likely]]
          r = eval_list_at(form, fc);
        else
          r = eval(form);
        const Ref p = cdr(def.get());
        if (p == NIL) return r;
        def.set(p);
        b = P(p);
        if (!list_tag(b)) return bad_body();
        if ((++turns & 15) == 0 && args_short_out_of_line()) return stack_error();
      }
    }
    if (!bound) return binding_error("***> EVAL: binding error in lambda named: ");
    again = rest(cdr(def.get()));
  }
  return body_value(again);
}

[[gnu::noinline]] Ref apply_nlambda(Ref d, Ref args) {
  const Held def(d);
  if (!BINDER(second(d), args))
    return binding_error("***> EVAL: binding error in nlambda named: ");
  def.set(rest(rest(def.get())));
  return walk_body(def);
}

[[gnu::noinline]] Ref apply_macro(Ref form, Ref d, Ref args) {
  Held call(form);
  Ref e = MACXPND(form, d, args);
  if (SD.sys.status[ST_DISPLACE] != NIL) {
    protect(e);
    if (SD.ev.topframe != NULLREF) frame::set_object(SD.ev.topframe, e);
    displace(call.get(), e);
  }
  return eval(e);
}

// The kinds of definition other than the commonest three, by the tag of
// the kind symbol (any other car: the form is a body).
[[gnu::noinline]] Ref apply_other_kind(Ref kind, Ref d, Ref args, Ref form) {
  switch (tag(kind)) {
    case RS_CNSUBR: return call_builtin(d, args);
    case RS_CSUBR: {
      Builtin fn = entry_of(d);
      return fn != nullptr ? apply_csubr(fn, args) : apply_bad_designator(d, args);
    }
    case RS_LAMBDA: return apply_lambda(d, args);
    case RS_NLAMBDA: return apply_nlambda(d, args);
    case RS_LEXPR: return error("***> EVAL: lexprs not implemented yet.\r");
    case RS_MACRO: return apply_macro(form, d, args);
    case RS_RMACRO: return MACXPND(form, d, args);
    default: return EVPROGN(form);
  }
}

// A definition that is no list: UNBOUND, the function cell of a symbol f
// that has none, or anything else (then the form is a body).
[[gnu::noinline]] Ref apply_no_list(Ref f, Ref d, Ref args, Ref form) {
  if (d == UNBOUND) return error3(etext("***> APPLY: function "), eobj(f), etext("is unbound"));
  return apply_other_kind(NIL, d, args, form);
}

// The application of definition d, found from the function position f (a
// lambda or a builtin's cell, or anything else: then the form is a body;
// UNBOUND for a symbol f without one): its kind is the car of the cell, a
// reserved symbol, compared directly for the common kinds and by its tag
// for the rest.
[[gnu::always_inline]] inline Ref apply_definition(Ref f, Ref d, Ref args, Ref form) {
  ArenaPtr<uint8_t> c = P(d);
  const uint8_t t = c[0] & TAG_MASK;
  if (t != TAG_NODE && t != TAG_HANGER) return apply_no_list(f, d, args, form);
  uint32_t kind;
  std::memcpy(&kind, c + node::CAR, 4);
  if (kind == ressym(RS_CNSUBR)) {
    Builtin fn = entry_at(c);
    return fn != nullptr ? fn(args) : bad_designator(d);
  }
  if (kind == ressym(RS_CSUBR)) {
    Builtin fn = entry_at(c);
    return fn != nullptr ? apply_csubr(fn, args) : apply_bad_designator(d, args);
  }
  if (kind == ressym(RS_LAMBDA)) return apply_lambda(d, args);
  return apply_other_kind(kind, d, args, form);
}

// apply without the final protect: eval protects the value once, after the
// frame is popped; apply at once. A symbol, the commonest function, is
// tested first.
[[gnu::always_inline]] inline Ref apply_value_inline(Ref f, Ref args, Ref form) {
  ArenaPtr<uint8_t> p = P(f);
  const uint8_t t = p[0] & TAG_MASK;
  if (t == TAG_SYMBOL) [[likely]] {
    // The function cell of the dynamic atom, found from a lexical one
    // through its own cell at the same offset.
    static_assert(atom::FUNCTION == latom::DYNAMIC);
    uint32_t d;
    std::memcpy(&d, p + atom::FUNCTION, 4);
    if (p[atom::VARIANT] & 1) d = atom::function(d);
    return apply_definition(f, d, args, form);
  }
  if (t <= RS_PLUS) return reserved_operator(t, args);
  if (t < TAG_SYMBOL)
    return error3(etext("***> APPLY: attempted to apply built-in symbol named: "), eobj(f),
                  etext(""));
  return apply_definition(f, t < TAG_NODE ? NIL : f, args, form);
}
Ref apply_value(Ref f, Ref args, Ref form) { return apply_value_inline(f, args, form); }

}  // namespace

Ref apply(Ref f, Ref args, Ref form) { return protect(apply_value(f, args, form)); }

Ref applyframe(Ref f, Ref args, Ref form) {
  PUSHFRAME(frame::APPLY, form, nullptr);
  Ref r = apply(f, args, form);
  if (!POPFRAME()) printstr("***> EVAL: popframe failed.\r");
  return r;
}

namespace {

// The list of the values of args: every element evaluated first, left to
// right, each value protected by its eval; then the list built from its
// end, each node protected as it is made. The values wait in held slots
// (an element whose value is NIL or T leaves nothing on the argument
// stack). An argument list so long that its values would reach the frames
// is refused, as a deep recursion is: the evaluation stops and failed
// holds the error path's value, which replaces the value of the call.
//
// The work goes three ways, each taking over from the one before with
// the slots, argtop and the free list as it would have them there. The
// short way (short_turn) takes lists of up to three symbols with values
// and constants, keeping the values and argtop in locals, since nothing
// can evaluate, collect or look at the held slots there. At the first
// element that may evaluate, the held way for short lists (held_turn)
// goes on, the slots and the nodes at places known to it; a fourth
// element goes on in the general walk (evargs_held). A node that must
// come the slow way is made in evargs_nodes.

uint8_t* held_slot(uint32_t i) { return held_base() + 4 * i; }
Ref held_get(uint32_t i) {
  uint32_t v;
  std::memcpy(&v, held_slot(i), 4);
  return v;
}
void held_put(uint32_t i, Ref v) {
  uint32_t w = v;
  std::memcpy(held_slot(i), &w, 4);
}

// argtop, from the host address sp of the argument stack's top: its
// offset word (the segment word is the stack region's own).
void argtop_at(const uint8_t* sp) {
  const uint16_t off = uint16_t(sp - stack_at(NULLREF));
  std::memcpy(reinterpret_cast<unsigned char*>(&SD.ev.argtop), &off, 2);
}

// True when an argument list goes on at rest: a list cell (NIL, the
// common end, known by its reference alone).
[[gnu::always_inline]] inline bool goes_on(Ref rest) { return rest != NIL && is_list_cell(rest); }

// The free list's count and head, and argtop, which the node loops keep
// in locals, put back.
void put_back(int32_t count, Ref head, const uint8_t* sp) {
  SD.mem.node_count = count;
  SD.mem.node_head = head;
  argtop_at(sp);
}

// Makes the node cell, taken off the free list with tag word w, hold car
// and cdr, and protects it: pushed at sp, and its active bit cleared (its
// car is a value eval protected, its cdr the node before).
[[gnu::always_inline]] inline void link_node(Ref cell, uint16_t w, uint32_t car, uint32_t cdr,
                                             uint8_t*& sp) {
  ArenaPtr<uint8_t> c = P(cell);
  w = uint16_t((w & ~(TAG_MASK | ACTIVE_BIT)) | TAG_NODE);  // the marked bit kept
  const uint32_t pushed = cell;
  const uint32_t w4 = w;  // the tag word in a store of four, whose last two the car overwrites
  std::memcpy(c, &w4, 4);
  std::memcpy(c + node::CAR, &car, 4);
  std::memcpy(c + node::CDR, &cdr, 4);
  std::memcpy(sp, &pushed, 4);
  sp += 4;
}

// The nodes for the values in the slots base + 1 .. top - 1, from the
// end, onto list; heldtop covers the slots. The list so far waits in the
// slot at base while a node is taken off the free list the slow way (the
// allocation may collect or warn, and a warning hook evaluates). The free
// list's count and head are kept here while the nodes come off it the
// common way, and put back before the slow way.
[[gnu::noinline]] ArgWord evargs_nodes(uint32_t base, uint32_t top, Ref list) {
  int32_t count = SD.mem.node_count;
  Ref head = SD.mem.node_head;
  uint8_t* sp = stack_at(SD.ev.argtop);
  while (--top > base) {
    uint16_t w;
    Ref n = popnode_take(count, head, &w);
    if (n == NULLREF) [[unlikely]] {
      put_back(count, head, sp);
      held_put(base, list);
      n = popnode_slow();
      list = held_get(base);
      w = tagword(n);
      count = SD.mem.node_count;
      head = SD.mem.node_head;
      sp = stack_at(SD.ev.argtop);
    }
    link_node(n, w, held_get(top), list, sp);
    list = n;
  }
  put_back(count, head, sp);
  SD.ev.heldtop = uint16_t(base);
  return arg_list(list);
}

// The nodes of a short list, unrolled: value(i) is the i-th of its N
// values (from 1, a compile-time constant, so that each value's slot or
// local is known at compile time), the free list's count tested once for
// all N. At the first node that must come the slow way, handover(i, list)
// puts the values in their slots as the held way keeps them and goes on
// in evargs_nodes.
template <uint32_t I, class Value, class Handover>
[[gnu::always_inline]] inline ArgWord nodes_from(int32_t count, Ref head, Ref list, uint8_t* sp,
                                                 Value value, Handover handover) {
  if constexpr (I == 0) {
    put_back(count, head, sp);
    return arg_list(list);
  } else {
    uint16_t w;
    Ref cell = popnode_take_counted(count, head, &w);
    if (cell == NULLREF) [[unlikely]] {
      put_back(count, head, sp);
      return handover(I, list);
    }
    link_node(cell, w, value(std::integral_constant<uint32_t, I>{}), list, sp);
    return nodes_from<I - 1>(count, head, cell, sp, value, handover);
  }
}
template <uint32_t N, class Value, class Handover>
[[gnu::always_inline]] inline ArgWord nodes_unrolled(uint8_t* sp, Value value, Handover handover) {
  const int32_t count = SD.mem.node_count;
  // Fewer than N nodes counted (the list all but empty): all N come as
  // the node loop takes them, each count tested.
  if (uint32_t(count) < N) [[unlikely]] {
    argtop_at(sp);
    return handover(N, NIL);
  }
  return nodes_from<N>(count, SD.mem.node_head, NIL, sp, value, handover);
}

// The short way's values, in locals while nothing can evaluate.
struct ShortValues {
  Ref r[3];
};

// The held slots' base of a short list: on the short way from the list's
// start heldtop, which nothing changes while the values are in locals (so
// read again where it is needed); after a form (A), base as handed on.
template <bool A>
[[gnu::always_inline]] inline uint32_t short_base(uint32_t base) {
  if constexpr (A)
    return base;
  else
    return SD.ev.heldtop;
}

// The short way's values S .. N - 1 go to their slots, as the held way
// keeps them (the values before S are there already).
template <uint32_t S, uint32_t N>
[[gnu::always_inline]] inline void values_to_slots(uint32_t base, const ShortValues& v) {
  if constexpr (S < N) {
    held_put(base + 1 + S, v.r[S]);
    values_to_slots<S + 1, N>(base, v);
  }
}

// A short list's end, after its N values: their nodes, the values before
// L read from their slots, the others from v (A: after a form). heldtop
// covers the slots only while a node comes the slow way.
template <uint32_t N, uint32_t L, bool A>
[[gnu::always_inline]] inline ArgWord short_end(ShortValues v, uint8_t* sp, uint32_t base) {
  if constexpr (A) SD.ev.heldtop = uint16_t(base);
  return nodes_unrolled<N>(
      sp,
      [v, base](auto i) -> uint32_t {
        if constexpr (i - 1 < L)
          return held_get(base + i);
        else
          return v.r[i - 1];
      },
      [v, base](uint32_t i, Ref list) mutable __attribute__((always_inline)) {
        base = short_base<A>(base);  // argtop is written back
        values_to_slots<L, N>(base, v);
        SD.ev.heldtop = uint16_t(base + 1 + N);
        return evargs_nodes(base, base + 1 + i, list);
      });
}

// The held way's element: the value of the car of the walk's cell c (p),
// to go to the slot at top. The walk waits in the slot at base, and
// heldtop covers the values, whenever something may evaluate, collect or
// look at the held slots: a symbol's value or a constant is taken here,
// where nothing can, from the walk's local; after an evaluation c is
// read back from the slot.
[[gnu::always_inline]] inline uint32_t held_value(ArenaPtr<uint8_t>& c, Ref p, uint32_t base,
                                                  uint32_t top, ProtectRun& run) {
  uint32_t e, v;
  std::memcpy(&e, c + node::CAR, 4);
  ArenaPtr<uint8_t> q = P(e);
  const uint8_t t = q[0] & TAG_MASK;
  if (t == TAG_SYMBOL && (std::memcpy(&v, q + atom::VALUE, 4), v != UNBOUND)) {
    run.value(v);
  } else if (t < TAG_SYMBOL) {
    v = e;
  } else if (t > TAG_SYMBOL && t < TAG_NODE) {
    v = run.object(e, q);
  } else {
    held_put(base, p);
    SD.ev.heldtop = uint16_t(top);
    v = t == TAG_NODE ? eval_list(e) : eval_inline(e);
    run.evaluated();
    c = P(held_get(base));
  }
  return v;
}

// The general walk from p on, with the values so far in the slots
// base + 1 .. top - 1 and the sentinel's state checked; the stacks are
// tested on every 16th turn.
[[gnu::noinline]] ArgWord evargs_held(Ref p, uint32_t base, uint32_t top, bool checked) {
  ArenaPtr<uint8_t> c = P(p);  // the walk's cell, decoded once a turn
  ProtectRun run(checked);
  for (;;) {
    if (((top - base) & 15) == 0) {
      held_put(base, p);
      SD.ev.heldtop = uint16_t(top);
      if (args_short() || held_short()) {
        SD.ev.heldtop = uint16_t(base);
        return arg_refused(stack_error());
      }
    }
    held_put(top, held_value(c, p, base, top, run));
    top++;
    uint32_t rest;
    std::memcpy(&rest, c + node::CDR, 4);
    p = rest;
    if (p == NIL) break;  // the common end, known without its tag
    c = P(p);
    const uint8_t pt = c[0] & TAG_MASK;
    if (pt != TAG_NODE && pt != TAG_HANGER) break;
  }
  SD.ev.heldtop = uint16_t(top);
  return evargs_nodes(base, top, NIL);
}

// The held way's turn K of a short list: the values so far in the slots
// base + 1 .. base + K, element K the car of p (a fourth goes on in
// evargs_held); each value to its slot, then the next turn or the nodes.
template <uint32_t K>
[[gnu::always_inline]] inline ArgWord held_turn(Ref p, uint32_t base, ProtectRun& run) {
  if constexpr (K == 3) {
    return evargs_held(p, base, base + 1 + K, run.held());
  } else {
    ArenaPtr<uint8_t> c = P(p);
    held_put(base + 1 + K, held_value(c, p, base, base + 1 + K, run));
    uint32_t rest;
    std::memcpy(&rest, c + node::CDR, 4);
    if (goes_on(rest)) return held_turn<K + 1>(rest, base, run);
    return short_end<K + 1, K + 1, true>(ShortValues{}, stack_at(SD.ev.argtop), base);
  }
}

template <uint32_t K>
[[gnu::noinline]] ArgWord evargs_held_short(Ref p, uint32_t base, bool checked) {
  ProtectRun run(checked);
  return held_turn<K>(p, base, run);
}

template <uint32_t S>
[[gnu::noinline]] ArgWord evargs_after_form(uint32_t base, Ref v);

// The held way from element K of p when it is the list form e, which the
// short way has read (its cell q decoded): evaluated at once, as
// held_value would, and the rest of the list taken after it. Only base
// is kept across the evaluation; the rest goes on in a function of its
// own that calls nothing on its common way.
template <uint32_t K>
[[gnu::noinline]] ArgWord evargs_form_at(Ref e, ArenaPtr<uint8_t> q, Ref p, uint32_t base) {
  held_put(base, p);
  SD.ev.heldtop = uint16_t(base + 1 + K);
  return evargs_after_form<K + 1>(base, eval_list_at(e, q));
}

// The short way's element: the value of e taken in place, protected as
// eval protects it, the argument stack's top at sp (TAKEN); with nothing
// done, a list form (FORM) or another element the held way must take.
enum class InPlace { TAKEN, FORM, OTHER };
[[gnu::always_inline]] inline InPlace value_in_place(Ref e, ArenaPtr<uint8_t> q, Ref& v, uint8_t*& sp,
                                                    ProtectRun& run) {
  const uint8_t t = q[0] & TAG_MASK;
  auto taken = [](bool yes) { return yes ? InPlace::TAKEN : InPlace::OTHER; };
  if (t == TAG_SYMBOL) {
    uint32_t x;
    std::memcpy(&x, q + atom::VALUE, 4);
    if (x == UNBOUND) return InPlace::OTHER;
    v = x;
    return taken(run.value_quick(v, sp));
  }
  v = e;
  if (t < TAG_SYMBOL) return InPlace::TAKEN;
  if (t < TAG_NODE) return taken(run.object_quick(e, q, sp));
  return t == TAG_NODE ? InPlace::FORM : InPlace::OTHER;
}

ArgWord evargs_third(Ref p, Ref v0, Ref v1, uint8_t* sp, bool checked);

// The short way's turn K: element K, the car of p, taken in place, then
// the next turn, the nodes, or the held way. The values before L wait in
// their slots (those before a form the held way has evaluated), the
// others in v: after a form (A), the form's value and those after it.
template <uint32_t K, uint32_t L, bool A>
[[gnu::always_inline]] inline ArgWord short_turn(Ref p, ShortValues v, uint8_t* sp, uint32_t base,
                                                 ProtectRun run) {
  ArenaPtr<uint8_t> c = P(p);
  uint32_t e;
  std::memcpy(&e, c + node::CAR, 4);
  const ArenaPtr<uint8_t> q = P(e);
  const InPlace taken = value_in_place(e, q, v.r[K], sp, run);
  if (taken != InPlace::TAKEN) {
    constexpr uint32_t first = A ? L + 1 : 0;  // before it nothing was pushed here
    if constexpr (K > first) argtop_at(sp);
    base = short_base<A>(base);
    values_to_slots<L, K>(base, v);
    if (taken == InPlace::FORM) return evargs_form_at<K>(e, q, p, base);
    return evargs_held_short<K>(p, base, run.held());
  }
  uint32_t rest;
  std::memcpy(&rest, c + node::CDR, 4);
  if (!goes_on(rest)) return short_end<K + 1, L, A>(v, sp, base);
  if constexpr (K + 1 == 2 && !A) {
    return evargs_third(rest, v.r[0], v.r[1], sp, run.held());
  } else if constexpr (K + 1 < 3) {
    return short_turn<K + 1, L, A>(rest, v, sp, base, run);
  } else {
    argtop_at(sp);
    base = short_base<A>(base);
    values_to_slots<L, K + 1>(base, v);
    return evargs_held(rest, base, base + 2 + K, run.held());
  }
}

// The short way's third element on, from the start of the list: in a
// function of its own, so that the shorter lists, the most common, need
// no register that must be saved.
[[gnu::noinline]] ArgWord evargs_third(Ref p, Ref v0, Ref v1, uint8_t* sp, bool checked) {
  ShortValues v{};
  v.r[0] = v0;
  v.r[1] = v1;
  return short_turn<2, 0, false>(p, v, sp, 0, ProtectRun(checked));
}

// The rest of a short list after its form S - 1, whose value is v, the
// walk in the slot at base: the short way again, from the walk's cell
// read back, the form's value with the values after it.
template <uint32_t S>
[[gnu::noinline]] ArgWord evargs_after_form(uint32_t base, Ref v) {
  uint32_t rest;
  std::memcpy(&rest, P(held_get(base)) + node::CDR, 4);
  ShortValues vals{};
  vals.r[S - 1] = v;
  uint8_t* sp = stack_at(SD.ev.argtop);
  if (!goes_on(rest)) return short_end<S, S - 1, true>(vals, sp, base);
  if constexpr (S < 3) {
    return short_turn<S, S - 1, true>(rest, vals, sp, base, ProtectRun(false));  // evaluated
  } else {
    values_to_slots<S - 1, S>(base, vals);
    return evargs_held(rest, base, base + 1 + S, false);
  }
}

ArgWord evargs_word(Ref args) {
  if (!is_list_cell(args)) return arg_list(NIL);
  if (SD.ev.heldtop >= HELD_SLOTS - 1u) held_overflow();
  return short_turn<0, 0, false>(args, ShortValues{}, stack_at(SD.ev.argtop), 0, ProtectRun());
}

}  // namespace

Ref evlist(Ref args) {
  const ArgValues vals = evargs(args);
  return vals.failed() != NULLREF ? vals.failed() : vals.list();
}

Ref EVPROGN(Ref body) { return protect(body_value(body)); }

Ref MACXPND(Ref form, Ref def, Ref args) {
  Ref kind = is_list_cell(def) ? car(def) : NIL;
  if (kind != ressym(RS_MACRO) && kind != ressym(RS_RMACRO))
    return error("***> MACXPND: arg not a macro.\n");
  PUSHFRAME(frame::MACRO, def, nullptr);
  protect(form);
  protect(def);
  protect(args);
  set_car(def, ressym(RS_NLAMBDA));
  Ref e = eval(form);
  if (!POPFRAME()) printstr("***> MACROEXPAND: popframe failed.\n");
  return protect(e);
}
