// The hunk allocator: variable-size blocks (string text) in HUNKS segments,
// in multiples of 16 bytes. Free 16-byte hunks sit on the small list; larger
// ones on the big list, in address order, searched first-fit.
#include "memory/hunks.h"

#include "core/upcalls.h"
#include "core/staticdata.h"
#include "memory/segments.h"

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

// Gives the warning about hunk h, which is off every list: the warning hook
// may move the segments, so h is kept as its segment's index and its
// offset, which a move leaves alone, and found again.
static Ref warn_keeping_hunk(const char* msg, Ref h) {
  int i = 0;
  while (i < SD.mem.nsegs && refseg(seg_base(i)) != refseg(h)) i++;
  const uint16_t off = refoff(h);
  warning(msg);
  return i < SD.mem.nsegs ? mkref(refseg(seg_base(i)), off) : h;
}

// Warnings about damaged headers are given once the hunk is off its list:
// a warning hook evaluates and may itself take hunks.
Ref findhunk(int32_t size) {
  MemoryState& m = SD.mem;
  uint32_t want = uint32_t(size);
  if (want <= HUNK_UNIT && m.small_head != NULLREF) {
    Ref h = m.small_head;
    bool damaged = !hunk_sound(h);
    m.small_head = hunk::link(h);
    m.small_count--;
    if (damaged) h = warn_keeping_hunk("***> findhunk(): bad ptr detected.\n", h);
    return checked_out(h);
  }
  int damaged = 0;
  Ref prev = NULLREF, h = m.big_head;
  for (; h != NULLREF; prev = h, h = hunk::link(h)) {
    if (!hunk_sound(h)) damaged++;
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
    hunk_seal(h);
    break;
  }
  for (const char* msg = "***> findhunk(): bad pointer detected.\n"; damaged > 0; damaged--) {
    if (h != NULLREF)
      h = warn_keeping_hunk(msg, h);
    else
      warning(msg);
  }
  return h != NULLREF ? checked_out(h) : NULLREF;
}

// Whether palloc2 can give n more adjacent HUNKS segments: at least n + 1
// high segments still free.
static bool hunk_space_can_grow(int n) {
  const MemoryState& m = SD.mem;
  return m.preset && m.hightop >= 0 && m.hightop - m.highlow >= n;
}

// A hunk of size bytes from the free lists, or from n new segments freed as
// one hunk. When report is off, a full hunk space gives null silently.
static Ref obtain_hunk(int32_t size, bool report) {
  if (size < 1) {
    warning("***> gethunk(): illegal size parameter.\n");
    return NULLREF;
  }
  uint32_t rounded = (uint32_t(size) + HUNK_UNIT - 1) & ~(HUNK_UNIT - 1);
  Ref h = findhunk(int32_t(rounded));
  if (h != NULLREF) return h;
  int n = int((rounded + SEG_BYTES - 1) / SEG_BYTES);
  if (!report && !hunk_space_can_grow(n)) return NULLREF;
  int index = -1;
  Ref run = palloc2(n, &index);
  if (run == NULLREF) {
    warning("***> gethunk(): can't allocate big enuf hunk.\n");
    return NULLREF;
  }
  freehunk(run, uint32_t(n) * SEG_BYTES);
  return findhunk(int32_t(rounded));
}

Ref gethunk(int32_t size) { return obtain_hunk(size, true); }

Ref trygethunk(int32_t size) { return obtain_hunk(size, false); }

// The big list is kept in ascending address order and a freed hunk merges
// with the free hunks right before and right after it, so that hunk space
// does not crumble into pieces too small to reuse.
void freehunk(Ref h, uint32_t length) {
  MemoryState& m = SD.mem;
  if (length == HUNK_UNIT) {
    hunk_header(h, HUNK_UNIT, m.small_head);
    m.small_head = h;
    m.small_count++;
    return;
  }
  Ref prev = NULLREF, next = m.big_head;
  for (; next != NULLREF; prev = next, next = hunk::link(next)) {
    if (!hunk_sound(next)) fatal(1, "***> freehunk(): hunk space corrupted.\n");
    if (linear(next) >= linear(h)) break;
  }
  if (next != NULLREF && linear(next) == linear(h)) {
    // Already free: putting it on the list again would tie it in a loop.
    warning("***> freehunk(): inverted pointer.\n");
    return;
  }
  if (next != NULLREF && linear(h) + length == linear(next)) {
    length += hunk::length(next);
    next = hunk::link(next);
  }
  if (prev != NULLREF && adjacent(prev, h)) {
    hunk_header(prev, hunk::length(prev) + length, next);
    return;
  }
  hunk_header(h, length, next);
  big_relink(prev, h);
}

int adjacent(Ref a, Ref b) {
  if (a == b) {
    warning("***> adjacent(): args are equal.\n");
    return 0;
  }
  return linear(b) - linear(a) == hunk::length(a) ? 1 : 0;
}

int islegalh(Ref r) {
  if (r == NULLREF) return 1;
  if (refseg(r) == SS_PARA) {
    printstr("***> islegalh(): ptr into stack segment detected.\n");
    return 0;
  }
  if (refoff(r) > SEG_BYTES) return 0;
  // Hunk segments are taken from the top of the high area, at the end of
  // the descriptor table: it is searched from there.
  const uint8_t* table = host_ptr(P(segtable_ref()));
  const uint16_t seg = refseg(r);
  for (int i = (SD.mem.nsegs < MAX_SEGS ? SD.mem.nsegs : MAX_SEGS) - 1; i >= 0; i--) {
    const uint8_t* d = table + i * segdesc::SIZE;
    uint16_t type, base_seg;
    std::memcpy(&base_seg, d + segdesc::BASE + 2, 2);
    std::memcpy(&type, d + segdesc::TYPE, 2);
    if (base_seg == seg && type == SEG_HUNKS) return 1;
  }
  return 0;
}
