// The hunk allocator: variable-size blocks (string text) in HUNKS segments,
// in multiples of 16 bytes. Free 16-byte hunks sit on the small list; larger
// ones on the big list, ordered by offset word, searched first-fit.
#include "memory/hunks.h"

#include "memory/segments.h"
#include "reader/console.h"
#include "toplevel/diagnostics.h"
#include "toplevel/staticdata.h"

constexpr uint32_t HUNK_UNIT = 16;

// Header checksum: the sum of the first four words, in the fifth.
static void hunk_seal(Ref h) { integset(h, hunk::HEADER_BYTES); }
static bool hunk_sound(Ref h) { return integchk(h, hunk::HEADER_BYTES); }

// Writes a free hunk's whole header.
static void hunk_header(Ref h, uint32_t length, Ref link) {
  hunk::set_length(h, length);
  hunk::set_link(h, link);
  hunk_seal(h);
}

// h + bytes, keeping the offset word below 4096 by moving whole segments
// into the segment word.
static Ref hunk_add(Ref h, uint32_t bytes) {
  uint32_t off = uint32_t(refoff(h)) + bytes;
  uint16_t seg = uint16_t(refseg(h) + (off / SEG_BYTES) * SEG_PARAS);
  return mkref(seg, uint16_t(off % SEG_BYTES));
}

// Makes next the successor of prev on the big list (prev null: the head).
static void big_relink(Ref prev, Ref next) {
  if (prev == NULLREF) {
    SD.mem.big_head = next;
  } else {
    hunk::set_link(prev, next);
    hunk_seal(prev);
  }
}

static Ref checked_out(Ref h) {
  if (!islegalh(h)) printstr("h1 illegal in findhunk()\n");
  return h;
}

Ref findhunk(int32_t size) {
  MemoryState& m = SD.mem;
  uint32_t want = uint32_t(size);
  if (want <= HUNK_UNIT && m.small_head != NULLREF) {
    Ref h = m.small_head;
    if (!hunk_sound(h)) warning("***> findhunk(): bad ptr detected.\n");
    m.small_head = hunk::link(h);
    m.small_count--;
    return checked_out(h);
  }
  Ref prev = NULLREF;
  for (Ref h = m.big_head; h != NULLREF; prev = h, h = hunk::link(h)) {
    if (!hunk_sound(h)) warning("***> findhunk(): bad pointer detected.\n");
    uint32_t len = hunk::length(h);
    if (len < HUNK_UNIT) printstr("fragmentary hunk encountered in findhunk.\n");
    if (len < want) continue;
    if (len < want + HUNK_UNIT) {
      big_relink(prev, hunk::link(h));
    } else {
      Ref rest = hunk_add(h, want);
      hunk_header(rest, len - want, hunk::link(h));
      big_relink(prev, rest);
      hunk::set_length(h, want);
    }
    checked_out(h);
    hunk_seal(h);
    return h;
  }
  return NULLREF;
}

Ref gethunk(int32_t size) {
  if (size < 1) {
    warning("***> gethunk(): illegal size parameter.\n");
    return NULLREF;
  }
  uint32_t rounded = (uint32_t(size) + HUNK_UNIT - 1) & ~(HUNK_UNIT - 1);
  Ref h = findhunk(int32_t(rounded));
  if (h != NULLREF) return h;
  int n = int((rounded + SEG_BYTES - 1) / SEG_BYTES);
  int index = -1;
  Ref run = palloc2(n, &index);
  if (run == NULLREF) {
    warning("***> gethunk(): can't allocate big enuf hunk.\n");
    return NULLREF;
  }
  freehunk(run, uint32_t(n) * SEG_BYTES);
  return findhunk(int32_t(rounded));
}

void freehunk(Ref h, uint32_t length) {
  MemoryState& m = SD.mem;
  if (length == HUNK_UNIT) {
    hunk_header(h, HUNK_UNIT, m.small_head);
    m.small_head = h;
    m.small_count++;
    return;
  }
  if (m.big_head == NULLREF) {
    hunk_header(h, length, NULLREF);
    m.big_head = h;
    return;
  }
  // Find the last hunk whose offset word is below h's.
  Ref prev = m.big_head;
  for (Ref cur = m.big_head; cur != NULLREF; cur = hunk::link(cur)) {
    if (!hunk_sound(cur)) fatal(1, "***> freehunk(): hunk space corrupted.\n");
    if (refoff(cur) >= refoff(h)) {
      if (refoff(cur) == refoff(h)) warning("***> freehunk(): inverted pointer.\n");
      break;
    }
    prev = cur;
  }
  if (refoff(prev) > refoff(h)) {
    hunk_header(h, length, m.big_head);
    m.big_head = h;
  } else if (adjacent(prev, h)) {
    hunk::set_length(prev, hunk::length(prev) + length);
    hunk_seal(prev);
  } else {
    hunk_header(h, length, hunk::link(prev));
    hunk::set_link(prev, h);
    hunk_seal(prev);
  }
}

int adjacent(Ref a, Ref b) {
  if (a == b) {
    warning("***> adjacent(): args are equal.\n");
    return 0;
  }
  return uint32_t(b - a) == hunk::length(a) ? 1 : 0;
}

int islegalh(Ref r) {
  if (r == NULLREF) return 1;
  if (refseg(r) == SS_PARA) {
    printstr("***> islegalh(): ptr into stack segment detected.\n");
    return 0;
  }
  if (refoff(r) > SEG_BYTES) return 0;
  for (int i = 0; i < SD.mem.nsegs && i < MAX_SEGS; i++)
    if (seg_type(i) == SEG_HUNKS && refseg(seg_base(i)) == refseg(r)) return 1;
  return 0;
}
