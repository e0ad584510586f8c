// The relocation drill. Each of the two runs of the segment table, the low
// area and the high area, is moved as a whole by a few paragraphs within
// the free room just above it (the rest of the loader's block below the
// communication area, the rest of the interpreter's block below the top
// reserve): segments keep their order and adjacency, so multi-segment
// hunks stay whole, and each drill puts them at the next of the places
// the room allows, round and round. What a move leaves behind is
// overwritten with a pattern.
#include "memory/relocate.h"

#include <cstring>

#include "core/attention.h"
#include "core/stack.h"
#include "dos/dos.h"
#include "memory/segments.h"
#include "memory/translate.h"

namespace {

constexpr char MOVED_PATTERN[17] = "<moved segment> ";

// Entries [first, first + count) based at home + shift + 256 k; room: the
// free paragraphs above the run when it is at home.
struct Run {
  int first, count;
  uint16_t home;
  int room;
};

Run low_run() {
  Ref ca = SD.mem.commarea;
  uint16_t home = uint16_t(refseg(rd32(ca, comm::LOADER_PSP)) + LOADER_OWN_PARAS);
  int n = SD.mem.highfirst;
  return Run{0, n, home, int(COMM_PARA) - (home + SEG_PARAS * n)};
}

Run high_run() {
  Ref ca = SD.mem.commarea;
  int n = SD.mem.nsegs - SD.mem.highfirst;
  int end = SD.mem.psp + rd16(ca, comm::INTERP_SIZE);
  return Run{SD.mem.highfirst, n, STACK_END_PARA, end - (STACK_END_PARA + SEG_PARAS * n)};
}

void fill_pattern(uint32_t para, uint32_t paras) {
  for (uint32_t p = para; p < para + paras; p++) std::memcpy(P(mkref(uint16_t(p), 0)), MOVED_PATTERN, 16);
}

// Moves the run to its next place and records each used segment's old
// paragraph in the translation map. Only the used segments' bytes move
// (each stretch of consecutive ones at once); between two stretches lies
// at least one unused segment, more than any shift.
void move_run(const Run& r) {
  if (r.count <= 0 || r.room <= 0) return;
  int shift = refseg(seg_base(r.first)) - r.home;
  int next = shift >= r.room ? 0 : shift + 1;
  int delta = next - shift;
  for (int i = r.first; i < r.first + r.count;) {
    if (seg_type(i) == SEG_UNALLOC) {
      i++;
      continue;
    }
    int end = i;
    while (end < r.first + r.count && seg_type(end) != SEG_UNALLOC) end++;
    uint32_t from = refseg(seg_base(i)), to = uint32_t(int(from) + delta);
    uint32_t paras = uint32_t(SEG_PARAS) * uint32_t(end - i);
    std::memmove(P(mkref(uint16_t(to), 0)), P(mkref(uint16_t(from), 0)), paras * 16);
    if (to > from) fill_pattern(from, to - from);
    else fill_pattern(to + paras, from - to);
    for (; i < end; i++) xtlt_map(refseg(seg_base(i)), uint16_t(refseg(seg_base(i)) + delta));
  }
  for (int i = r.first; i < r.first + r.count; i++)
    wr32(segdesc_ref(i), segdesc::BASE, mkref(uint16_t(refseg(seg_base(i)) + delta), 0));
}

}  // namespace

void drill_setup() {
  SD.mem.drill_every = dos::relocation_drill();
  SD.mem.drill_left = SD.mem.drill_every;
  raise_eval_attention();
}

void relocation_drill() {
  if (SD.mem.preset == 0) return;
  xtlt_begin();
  move_run(low_run());
  move_run(high_run());
  integset(segtable_ref(), segdesc::TABLE_BYTES);
  translate_memory();
  memory_may_move();
}

Ref drill_keeping(Ref v) {
  Held kept(v);
  relocation_drill();
  return kept.get();
}
