// The root registry: one walk over every reference root, used by marking
// and by the translation of the roots after a restore.
#include "core/roots.h"

#include "core/upcalls.h"
#include "core/staticdata.h"

namespace {

// The slot of a field of the static data, as a reference.
Ref sd_slot(const void* field) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&SD);
  return mkref(DS_PARA, uint16_t(reinterpret_cast<const uint8_t*>(field) - base));
}

// Is link a plausible older frame than f (inside the stack region, above)?
inline bool older_frame(Ref f, Ref link) {
  return refseg(link) == SS_PARA && refoff(link) > refoff(f) && refoff(link) < STACK_BYTES;
}

// The slots of the static data that hold references but no object to mark.
void visit_tables(RootVisitor fn, void* ctx) {
  auto visit = [fn, ctx](const RefWord* field) { fn(sd_slot(field), ctx); };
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

RefWord* host_roots[HOST_ROOT_SLOTS];

void visit_host_roots(RootVisitor fn, void* ctx) {
  for (RefWord* slot : host_roots) {
    if (slot == nullptr) continue;
    Ref scratch = SD.ev.argtop;
    wr32(scratch, 0, *slot);
    fn(scratch, ctx);
    *slot = rd32(scratch, 0);
  }
}

}  // namespace

void add_host_root(RefWord* slot) {
  for (RefWord*& s : host_roots)
    if (s == nullptr || s == slot) {
      s = slot;
      return;
    }
  fatal(1, "too many host roots\n");
}

void remove_host_root(RefWord* slot) {
  for (RefWord*& s : host_roots)
    if (s == slot) s = nullptr;
}

void visit_frames(RootVisitor fn, void* ctx, RootWalk walk) {
  const bool all = walk == ROOTS_TRANSLATE;
  for (Ref f = SD.ev.topframe; f != NULLREF;) {
    if (tag(f) != TAG_FRAME) {
      if (all) fatal(1, "***> RESTORE: environment stack probably bashed.\n");
      printstr("***> MARKESTK(): environment stack probably bashed.\n");
    }
    fn(f + frame::OBJECT, ctx);
    fn(f + frame::LABEL, ctx);
    if (all) {
      fn(f + frame::ARGMARK, ctx);
      fn(f + frame::BINDTOP, ctx);
      fn(f + frame::LINK, ctx);
    }
    Ref l = frame::link(f);
    if (!all && l != NULLREF && !older_frame(f, l)) break;  // a broken chain ends the walk
    f = l;
  }
}

void visit_args(RootVisitor fn, void* ctx, RootWalk walk) {
  if (walk == ROOTS_TRANSLATE) fn(sd_slot(&SD.ev.argbase), ctx);
  for (Ref p = SD.ev.argbase; p < SD.ev.argtop; p += 4) fn(p, ctx);
}

void visit_held(RootVisitor fn, void* ctx, RootWalk) {
  uint32_t n = SD.ev.heldtop < HELD_SLOTS ? SD.ev.heldtop : HELD_SLOTS;
  for (uint32_t i = 0; i < n; i++) fn(mkref(HELD_PARA, uint16_t(4 * i)), ctx);
}

void visit_sysroots(RootVisitor fn, void* ctx, RootWalk walk) {
  auto visit = [fn, ctx](const RefWord* field) { fn(sd_slot(field), ctx); };
  SymbolState& s = SD.sym;
  RefWord* st = SD.sys.status;
  visit(&s.root);
  visit(&s.curdir);
  static const uint8_t ORDER[] = {ST_BACKQUOTE, ST_ERROR_HOOK, ST_BREAK_LABEL, ST_UNDERSCORE,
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

void visit_lexlevels(RootVisitor fn, void* ctx, RootWalk) {
  for (int i = 1; i <= SD.sym.lexlevel && i < 256; i++) fn(sd_slot(&SD.rd.lextable[i]), ctx);
}

void visit_roots(RootVisitor fn, void* ctx, RootWalk walk) {
  visit_frames(fn, ctx, walk);
  visit_args(fn, ctx, walk);
  visit_held(fn, ctx, walk);
  fn(sd_slot(&SD.ev.throwval), ctx);
  fn(sd_slot(&SD.ev.transval), ctx);
  visit_sysroots(fn, ctx, walk);
  visit_lexlevels(fn, ctx, walk);
  if (walk == ROOTS_TRANSLATE) visit_tables(fn, ctx);
  visit_host_roots(fn, ctx);
}

void translate_roots(void (*walk)(RootVisitor, void*, RootWalk), Ref (*xtlt)(Ref)) {
  walk([](Ref slot, void* tr) { wr32(slot, 0, reinterpret_cast<Ref (*)(Ref)>(tr)(rd32(slot, 0))); },
       reinterpret_cast<void*>(xtlt), ROOTS_TRANSLATE);
}
