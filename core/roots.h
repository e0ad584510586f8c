// The root registry: every reference slot the collector marks from and an
// image restore translates, written down once. MARK and the translation of
// the roots both walk it, so a root added here is marked and translated
// alike. A slot is named by a reference to the place where it lies (in the
// static data, the stack region or the held slots); visitors read and
// write it with rd32/wr32.
#pragma once
#include "core/layout.h"
#include "core/staticdata.h"
#include "core/upcalls.h"

// Which walk: the collector's, or a restore's, which also visits the slots
// that hold no object to mark (stack pointers, frame links and marks, the
// free-list heads, the stream table, the capture buffer, the loop state).
enum RootWalk : uint8_t { ROOTS_MARK, ROOTS_TRANSLATE };
typedef void (*RootVisitor)(Ref slot, void* ctx);

// Every root, in the collector's order: the environment frames, the
// argument stack, the held slots, the values carried by THROW and by RETURN and GO, the
// system roots, the reader's lexical levels; then, when translating, the
// further slots of the static data. Cells carrying the active bit are
// roots too; the collector finds those itself.
void visit_roots(RootVisitor fn, void* ctx, RootWalk walk);

// The parts of the walk, for the owners that mark or translate their own.
// Environment frames, newest first: objects and labels (and, when
// translating, argument marks, binding tops and links). Marking reports a
// record without the frame tag and stops at an implausible link;
// translating ends the program on a record without the frame tag.
void visit_frames(RootVisitor fn, void* ctx, RootWalk walk);
// The argument stack up to argtop (and, when translating, argbase).
void visit_args(RootVisitor fn, void* ctx, RootWalk walk);
// The held slots in use (core/stack.h).
void visit_held(RootVisitor fn, void* ctx, RootWalk walk);
// Directories, system variables and symbols, the multiple-value register;
// when translating also the keyword directory, the constant marker and
// both stack tops.
void visit_sysroots(RootVisitor fn, void* ctx, RootWalk walk);
// The reader's lexical-level table, entries 1 to the current level.
void visit_lexlevels(RootVisitor fn, void* ctx, RootWalk walk);
// The host programs' slots (below), each through the free word at argtop.
void visit_host_roots(RootVisitor fn, void* ctx);

// Reference slots a host program keeps outside the arena (the unit tests'
// harness keeps its values in one): every walk of all roots visits them
// last, each through the free word at argtop, so that the collector marks
// what they hold and a drill or a restore translates it. Up to
// HOST_ROOT_SLOTS; the interpreter itself keeps none.
constexpr int HOST_ROOT_SLOTS = 16;
void add_host_root(RefWord* slot);
void remove_host_root(RefWord* slot);

// Translates every slot that walk visits with xtlt, a restore's pointer
// translation (which must map references outside the moved segments to
// themselves). translate_roots(visit_roots, xtlt) is the translation of
// all roots.
void translate_roots(void (*walk)(RootVisitor, void*, RootWalk), Ref (*xtlt)(Ref));

// The walks themselves, as templates over a visitor fn(Ref slot): the
// collector instantiates them with its marking inline (a call per slot
// would cost more than most slots' marking); the functions above are the
// same walks with a function pointer, for translation and the tests.
namespace roots {

// The slot of a field of the static data, as a reference.
inline Ref sd_slot(const void* field) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&SD);
  return mkref(DS_PARA, uint16_t(reinterpret_cast<const uint8_t*>(field) - base));
}

// Is link a plausible older frame than f (inside the stack region, above)?
inline bool older_frame(Ref f, Ref link) {
  return refseg(link) == SS_PARA && refoff(link) > refoff(f) && refoff(link) < STACK_BYTES;
}

template <class Fn> void frames(Fn&& fn, RootWalk walk) {
  const bool all = walk == ROOTS_TRANSLATE;
  for (Ref f = SD.ev.topframe; f != NULLREF;) {
    if (tag(f) != TAG_FRAME) {
      if (all) fatal(1, "***> RESTORE: environment stack probably bashed.\n");
      printstr("***> MARKESTK(): environment stack probably bashed.\n");
    }
    fn(f + frame::OBJECT);
    fn(f + frame::LABEL);
    if (all) {
      fn(f + frame::ARGMARK);
      fn(f + frame::BINDTOP);
      fn(f + frame::LINK);
    }
    Ref l = frame::link(f);
    if (!all && l != NULLREF && !older_frame(f, l)) break;  // a broken chain ends the walk
    f = l;
  }
}

template <class Fn> void args(Fn&& fn, RootWalk walk) {
  if (walk == ROOTS_TRANSLATE) fn(sd_slot(&SD.ev.argbase));
  for (Ref p = SD.ev.argbase; p < SD.ev.argtop; p += 4) fn(p);
}

template <class Fn> void held(Fn&& fn, RootWalk) {
  uint32_t n = SD.ev.heldtop < HELD_SLOTS ? SD.ev.heldtop : HELD_SLOTS;
  for (uint32_t i = 0; i < n; i++) fn(mkref(HELD_PARA, uint16_t(4 * i)));
}

template <class Fn> void sysroots(Fn&& fn, RootWalk walk) {
  auto visit = [&fn](const RefWord* field) { fn(sd_slot(field)); };
  SymbolState& s = SD.sym;
  RefWord* st = SD.sys.status;
  visit(&s.root);
  visit(&s.curdir);
  static constexpr uint8_t ORDER[] = {ST_BACKQUOTE, ST_ERROR_HOOK, ST_BREAK_LABEL, ST_UNDERSCORE,
                                      ST_COMMA, ST_COMMA_AT, ST_EVAL_HOOK, ST_FULLPATH,
                                      ST_GC_BELL, ST_ERROR_LABEL, ST_CONT_PROMPT, ST_PRINT_HOOK,
                                      ST_DISPLACE};
  for (uint8_t i : ORDER) visit(&st[i]);
  visit(&s.searchlist);
  visit(&st[ST_WARNING_HOOK]);
  visit(&st[ST_TOPLEVEL_HOOK]);
  visit(&s.type_size);
  for (RefWord& r : s.other) visit(&r);
  for (RefWord& r : s.keywords) visit(&r);
  for (RefWord& r : s.llkeys) visit(&r);
  for (RefWord& r : s.types) visit(&r);
  int n = SD.ev.mvcount;
  if (n < 0) n = 0;
  if (n > MV_SLOTS) n = MV_SLOTS;
  for (int i = 0; i < n; i++) visit(&SD.ev.mv[i]);
  if (walk != ROOTS_TRANSLATE) return;
  visit(&s.keydir);
  visit(&s.constmark);
  visit(&SD.ev.topframe);
  visit(&SD.ev.argtop);
}

template <class Fn> void lexlevels(Fn&& fn, RootWalk) {
  for (int i = 1; i <= SD.sym.lexlevel && i < 256; i++) fn(sd_slot(&SD.rd.lextable[i]));
}

// The slots of the static data that hold references but no object to mark.
template <class Fn> void tables(Fn&& fn) {
  auto visit = [&fn](const RefWord* field) { fn(sd_slot(field)); };
  MemoryState& m = SD.mem;
  visit(&m.node_head);
  visit(&m.atom_head);
  visit(&m.latom_head);
  visit(&m.cb_head);
  visit(&m.small_head);
  visit(&m.big_head);
  for (const RefWord& r : SD.st.table) visit(&r);
  visit(&SD.pr.capstring);
  visit(&SD.pr.capbase);
  visit(&SD.sys.loop_topframe);
  visit(&SD.sys.loop_argtop);
}

// All of them, in the order visit_roots gives; the host roots, which
// hold references the walk's own visitor may not be able to take, go
// through host (a function pointer and its context).
template <class Fn> void all(Fn&& fn, RootWalk walk, RootVisitor host, void* host_ctx) {
  frames(fn, walk);
  args(fn, walk);
  held(fn, walk);
  fn(sd_slot(&SD.ev.throwval));
  fn(sd_slot(&SD.ev.transval));
  sysroots(fn, walk);
  lexlevels(fn, walk);
  if (walk == ROOTS_TRANSLATE) tables(fn);
  visit_host_roots(host, host_ctx);
}

}  // namespace roots
