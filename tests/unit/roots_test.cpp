// The root registry: the collector's walk and the restore's translation
// walk visit the same roots, each slot once, and the translation adds only
// the slots that hold no object to mark.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/roots.h"
#include "core/staticdata.h"
#include "eval/frames.h"
#include "support/lisp.h"

namespace {

// Visits per slot, by the slot's linear address.
using Counts = std::map<uint32_t, int>;

Counts walk(RootWalk w) {
  Counts c;
  visit_roots([](Ref slot, void* ctx) { (*static_cast<Counts*>(ctx))[linear(slot)]++; }, &c, w);
  return c;
}

uint32_t at(const void* field) { return uint32_t(static_cast<const uint8_t*>(field) - arena_at(0)); }

// Every kind of root holds something: two frames, argument slots, the
// transfer values, the multiple-value register and two lexical levels.
struct Filled {
  Ref f1, f2, arg0;
};
Filled fill_roots() {
  Filled s;
  s.arg0 = SD.ev.argtop;
  argpush(T);
  argpush(NIL);
  s.f1 = PUSHFRAME(frame::CATCH, T, nullptr);
  frame::set_label(s.f1, T);
  s.f2 = PUSHFRAME(frame::LET, NIL, nullptr);
  argpush(T);
  SD.ev.throwval = T;
  SD.ev.transval = NIL;
  SD.ev.mv[0] = SD.ev.mv[1] = T;
  SD.ev.mvcount = 2;
  SD.sym.lexlevel = 2;
  SD.rd.lextable[1] = SD.rd.lextable[2] = T;
  return s;
}

TEST(RootRegistry, MarkAndTranslationWalkTheSameRoots) {
  lisp_boot();
  Filled s = fill_roots();
  Counts mark = walk(ROOTS_MARK), xtlt = walk(ROOTS_TRANSLATE);
  for (auto [slot, n] : mark) EXPECT_EQ(n, 1) << "marked twice: slot " << std::hex << slot;
  for (auto [slot, n] : xtlt) EXPECT_EQ(n, 1) << "translated twice: slot " << std::hex << slot;

  std::set<uint32_t> object_roots = {
      linear(s.f1 + frame::OBJECT), linear(s.f1 + frame::LABEL), linear(s.f2 + frame::OBJECT),
      linear(s.f2 + frame::LABEL), linear(s.arg0), linear(s.arg0 + 4), linear(s.arg0 + 8),
      at(&SD.ev.throwval), at(&SD.ev.transval), at(&SD.ev.mv[0]), at(&SD.ev.mv[1]),
      at(&SD.rd.lextable[1]), at(&SD.rd.lextable[2]), at(&SD.sym.root), at(&SD.sym.curdir),
      at(&SD.sym.searchlist), at(&SD.sym.other[0]), at(&SD.sym.types[TYPE_SLOTS - 1])};
  for (const RefWord& r : SD.sys.status) object_roots.insert(at(&r));
  for (uint32_t slot : object_roots) {
    EXPECT_TRUE(mark.count(slot)) << "not marked: slot " << std::hex << slot;
    EXPECT_TRUE(xtlt.count(slot)) << "not translated: slot " << std::hex << slot;
  }
  EXPECT_FALSE(mark.count(at(&SD.ev.mv[2]))) << "only the valid values are roots";

  // What the translation adds: the references that are no objects.
  std::set<uint32_t> extra = {
      linear(s.f1 + frame::ARGMARK), linear(s.f1 + frame::BINDTOP), linear(s.f1 + frame::LINK),
      linear(s.f2 + frame::ARGMARK), linear(s.f2 + frame::BINDTOP), linear(s.f2 + frame::LINK),
      at(&SD.ev.argbase), at(&SD.ev.argtop), at(&SD.ev.topframe), at(&SD.sym.keydir),
      at(&SD.sym.constmark), at(&SD.mem.node_head), at(&SD.mem.atom_head),
      at(&SD.mem.latom_head), at(&SD.mem.cb_head), at(&SD.mem.small_head), at(&SD.mem.big_head),
      at(&SD.pr.capstring), at(&SD.pr.capbase), at(&SD.sys.loop_topframe), at(&SD.sys.loop_argtop)};
  for (const RefWord& r : SD.st.table) extra.insert(at(&r));
  std::set<uint32_t> added;
  for (auto [slot, n] : xtlt)
    if (!mark.count(slot)) added.insert(slot);
  for (auto [slot, n] : mark) EXPECT_TRUE(xtlt.count(slot)) << "marked, never translated: " << std::hex << slot;
  EXPECT_EQ(added, extra);
}

// translate_roots rewrites every visited slot, in the stack region as in
// the static data, and the frame chain is followed through the new links.
TEST(RootRegistry, TranslationRewritesEverySlot) {
  lisp_boot();
  Filled s = fill_roots();
  const Ref OLD = mkref(0x1234, 0x20), NEW = mkref(0x4321, 0x20);
  frame::set_object(s.f2, OLD);
  wr32(s.arg0, 0, OLD);
  SD.ev.throwval = OLD;
  SD.rd.lextable[2] = OLD;
  SD.st.table[5] = OLD;
  translate_roots(visit_roots, [](Ref r) { return refseg(r) == 0x1234 ? mkref(0x4321, refoff(r)) : r; });
  EXPECT_EQ(frame::object(s.f2), NEW);
  EXPECT_EQ(rd32(s.arg0, 0), NEW);
  EXPECT_EQ(SD.ev.throwval, NEW);
  EXPECT_EQ(SD.rd.lextable[2], NEW);
  EXPECT_EQ(SD.st.table[5], NEW);
  EXPECT_EQ(frame::link(s.f2), s.f1) << "stack-region references are left alone";
}

}  // namespace
