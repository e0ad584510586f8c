// Pointer translation and the relocation drill: XTLT's cases and messages,
// and a drill that moves every segment while lists, strings (one spanning
// two segments), property lists and directories stay intact.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/staticdata.h"
#include "memory/relocate.h"
#include "memory/segments.h"
#include "memory/translate.h"
#include "support/lisp.h"

namespace {

TEST(Translate, XtltKeepsWhatDidNotMoveAndReportsWhatItCannotPlace) {
  lisp_boot();
  // Discards what booting left on the screen, since the first case expects no output at all.
  lisp_screen();
  const int moved = 5;  // any used descriptor
  const uint16_t old = 0x9000;
  xtlt_begin();
  // The only mapping entered, so 9000:002A must come back with the new paragraph and the same
  // offset 2A. Paragraph 9100 has no mapping and is reported, while NULLREF, NIL and the stack and
  // PSP references pass through silently.
  xtlt_map(old, refseg(seg_base(moved)));
  const Ref now = seg_base(moved);
  struct Case {
    Ref in, out;
    const char* screen;
  } cases[] = {
      {NULLREF, NULLREF, ""},
      {NIL, NIL, ""},
      {mkref(SS_PARA, 0x40), mkref(SS_PARA, 0x40), ""},
      {mkref(SD.mem.psp, 0x10), mkref(SD.mem.psp, 0x10), ""},
      {mkref(old, 0x2A), mkref(refseg(now), 0x2A), ""},
      {mkref(old, 0x1000), mkref(old, 0x1000),
       "***> XTLT: bad pointer offset.\nbad pointer = 90001000 (hex)\n"},
      {mkref(0x9100, 0x8), mkref(0x9100, 0x8),
       "***> RESTORE(): bad pointer, cannot reconstruct.\nbad pointer = 91000008\n"},
  };
  for (const Case& c : cases) {
    // A pointer that is reported comes back unchanged, so both error cases expect their own input.
    EXPECT_EQ(XTLT(c.in), c.out) << std::hex << c.in;
    EXPECT_EQ(lisp_screen(), c.screen) << std::hex << c.in;
  }
}

TEST(Translate, DrillMovesEverySegmentAndKeepsEveryObject) {
  lisp_boot();
  // BIG: 6000 characters, a hunk over two adjacent segments.
  std::string big = "(SETQ BIG (STRCAT\n";
  // 24 pieces of 250 characters give the 6000. Each piece has its own letter, so text from a wrong
  // place would show up in STRXTRC.
  for (int i = 0; i < 24; i++) big += "\"" + std::string(250, char('a' + i)) + "\"\n";
  big += "))\n";
  // INSIDE is set while D is the current directory, so the query has to change into D to read it.
  lisp_eval(("(SETQQ L (1 (2 \"two\") 3.5 . X))\n(PUTPROP 'L 'RED 'COLOUR)\n"
             "(MD 'D)\n(CD 'D)\n(SETQQ INSIDE (A B C))\n(CD '/)\n" + big).c_str());
  const char* query =
      "L\n(PLIST 'L)\n(CD 'D)\nINSIDE\n(CD '/)\n(STRLEN BIG)\n(STRXTRC BIG 5990 3)\n";
  const std::string expected = lisp_eval(query);
  // Without this check, a query that fails the same way before and after the moves would still
  // compare equal.
  ASSERT_EQ(expected.find("***>"), std::string::npos) << expected;
  ASSERT_NE(expected.find("6000"), std::string::npos) << expected;
  for (int round = 0; round < 12; round++) {
    uint32_t before[MAX_SEGS];  // the old places: stale by design
    for (int i = 0; i < SD.mem.nsegs; i++) before[i] = seg_base(i);
    lisp_call([](void*) { relocation_drill(); }, nullptr);
    int patterned = 0;
    for (int i = 0; i < SD.mem.nsegs; i++) {
      // An unallocated descriptor is exempt from the check that its base changed.
      if (seg_type(i) == SEG_UNALLOC) continue;
      ASSERT_NE(seg_base(i), before[i]) << "segment " << i << " stayed, round " << round;
      // Counts the old bases that now start with the 16-byte pattern; one per round is enough to
      // pass.
      patterned += std::memcmp(P(before[i]), "<moved segment> ", 16) == 0;
    }
    EXPECT_GT(patterned, 0) << "the places left behind hold the pattern";
    EXPECT_EQ(integchk(segtable_ref(), segdesc::TABLE_BYTES), 1);
  }
  EXPECT_EQ(lisp_screen(), "");
  EXPECT_EQ(lisp_eval(query), expected);
  // The collection runs over the moved segments, and the query is then repeated to show that the
  // objects survived it.
  EXPECT_EQ(lisp_eval("(NULL (GC))\n"), "NIL \n");
  EXPECT_EQ(lisp_eval(query), expected);
}

}  // namespace
