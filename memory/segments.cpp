// The segment descriptor table, the memory preset (PRSTMEM) that builds it
// from the low area the loader left and the high area above the stack, and
// the allocation of whole segments (palloc, palloc2).
#include "memory/segments.h"
#include "core/upcalls.h"
#include "core/staticdata.h"
#include "core/version.h"
#include "dos/dos.h"

namespace {

const char BUILD_DATE[] = "10-Aug-1986";
const char BUILD_TIME[] = "19:11:26.11";

// Cuts the text at N - 1 characters and zeroes the rest, so the array always ends in a null and
// keeps no older bytes: with N = 4, "abcdef" becomes "abc" and one zero.
template <size_t N> void copy_text(char (&buf)[N], const char* text) {
  size_t i = 0;
  for (; text[i] && i + 1 < N; i++) buf[i] = text[i];
  for (; i < N; i++) buf[i] = 0;
}

void set_entry(int i, uint16_t type, uint16_t para) {
  Ref d = segdesc_ref(i);
  wr16(d, segdesc::TYPE, type);
  wr32(d, segdesc::BASE, mkref(para, 0));
  wr32(d, segdesc::FILEOFFSET, 0);
  wr16(d, segdesc::SEGSUM, 0);
}

// Gives out entry i as a segment of the given type.
Ref take(int i, int type, int* index) {
  set_seg_type(i, uint16_t(type));
  SD.mem.nfree--;
  *index = i;
  return seg_base(i);
}

// Precondition: lownext is not -1, which palloc tests first. The low run ends just below
// highfirst, so with highfirst = 5, taking entry 4 sets lownext to -1.
Ref take_low(int type, int* index) {
  MemoryState& m = SD.mem;
  int i = m.lownext;
  m.lownext = (i == m.highfirst - 1) ? int16_t(-1) : int16_t(i + 1);
  return take(i, type, index);
}

// The free high entries are the range highlow..hightop, which take_bottom shrinks from below and
// take_top from above. Taking the last one sets both ends to -1, the mark of an empty range that
// both functions test.
Ref take_bottom(int type, int* index) {
  MemoryState& m = SD.mem;
  if (m.highlow < 0) return NULLREF;
  int i = m.highlow;
  if (m.highlow == m.hightop) m.highlow = m.hightop = -1;
  else m.highlow++;
  return take(i, type, index);
}

Ref take_top(int type, int* index) {
  MemoryState& m = SD.mem;
  if (m.hightop < 0) return NULLREF;
  int i = m.hightop;
  if (m.hightop == m.highlow) m.highlow = m.hightop = -1;
  else m.hightop--;
  return take(i, type, index);
}

}  // namespace

// The table's checksum covers this word but is not rewritten here; integset over the table has to
// follow before the table is checked again.
void set_seg_type(int i, uint16_t type) { wr16(segdesc_ref(i), segdesc::TYPE, type); }

// DOS can report success for a short transfer, as on a full disk, so the byte count is compared as
// well as the error code.
int writeseg(uint16_t handle, int i) {
  uint16_t put = 0;
  return dos::write(handle, P(seg_base(i)), SEG_BYTES, &put) == dos::E_OK && put == SEG_BYTES;
}

int readseg(uint16_t handle, int i) {
  uint16_t got = 0;
  return dos::read(handle, P(seg_base(i)), SEG_BYTES, &got) == dos::E_OK && got == SEG_BYTES;
}

uint16_t resize_memory(uint16_t block, uint16_t paras, uint16_t* largest) {
  uint16_t dummy = 0;
  return dos::resize_block(block, paras, largest ? largest : &dummy);
}

int PRSTMEM() {
  MemoryState& m = SD.mem;
  copy_text(m.version, VERSION_LINE);
  copy_text(m.date, BUILD_DATE);
  copy_text(m.time, BUILD_TIME);

  m.psp = dos::psp();
  m.codebase = uint16_t(m.psp + 16);
  m.commarea = comm::AREA;
  Ref ca = m.commarea;

  // Only the first preset checks the area's checksum. The writes below make that checksum stale
  // until the integset near the end.
  if (m.preset == 0 && !integchk(ca, comm::BYTES))
    fatal(1, "***> MIRVANT.EXE: must run ZELTHOR.EXE first!\n");
  wr16(ca, comm::SWAPPED, 0);
  wr16(ca, comm::LOW_RUN_SWAPPED, 0);
  wr16(ca, comm::TOP_RUN_SWAPPED, 0);

  // E: the paragraph just above the stack region.
  const uint16_t E = STACK_END_PARA;
  uint16_t top = rd16(ca, comm::TOP);
  // Signed 32-bit, since little memory makes the difference negative, which then counts as no high
  // segments. Division drops a partial segment: with 256 paragraphs each, a room of 600 gives 2.
  int32_t room = int32_t(top) - (E + 1) - TOP_RESERVE_PARAS;
  wr16(ca, comm::HIGH_SEGS, uint16_t(room > 0 ? room / SEG_PARAS : 0));
  wr16(ca, comm::INTERP_SIZE, uint16_t(top - (m.psp + TOP_RESERVE_PARAS)));

  if (resize_memory(m.psp, rd16(ca, comm::INTERP_SIZE), nullptr) != 0) {
    warning("***> PRSTMEM(): error returned from DOS\n");
    return 0;
  }

  m.nodes_requests = m.cblocks_requests = m.atoms_requests = m.latoms_requests = 0;
  m.hunks_requests = m.code_requests = 0;
  m.nsegs = m.nfree = 0;

  // The table never describes more than MAX_SEGS segments.
  int low = rd16(ca, comm::LOW_SEGS);
  // The low area has first claim on the table; the high area is cut to the entries left.
  if (low > MAX_SEGS) low = MAX_SEGS;
  int high = rd16(ca, comm::HIGH_SEGS);
  if (low + high > MAX_SEGS) high = MAX_SEGS - low;

  uint16_t loader_psp = refseg(rd32(ca, comm::LOADER_PSP));
  m.lownext = low == 0 ? int16_t(-1) : int16_t(0);
  for (int i = 0; i < low; i++) {
    // low_run and high_run in the relocation drill work out these same starting paragraphs, so a
    // change of either base must be made there too.
    set_entry(i, SEG_UNALLOC, uint16_t(loader_psp + LOADER_OWN_PARAS + SEG_PARAS * i));
    m.nsegs++, m.nfree++;
  }
  m.highfirst = m.highlow = int16_t(low);
  for (int j = 0; j < high; j++) {
    set_entry(low + j, SEG_UNALLOC, uint16_t(E + SEG_PARAS * j));
    m.nsegs++, m.nfree++;
  }
  m.highlast = m.hightop = int16_t(low + high - 1);
  if (high == 0) m.highlow = m.hightop = -1;
  for (int i = low + high; i < MAX_SEGS; i++) set_entry(i, SEG_UNUSED, 0);
  integset(segtable_ref(), segdesc::TABLE_BYTES);

  integset(ca, comm::BYTES);
  m.preset = 1;
  return 1;
}

Ref palloc(int type, int* index) {
  MemoryState& m = SD.mem;
  if (m.preset == 0) {
    printstr("***> palloc(): prstmem() has not been called.\n");
    return NULLREF;
  }
  switch (type) {
    case SEG_NODES:
      // Requests are counted before the take, so one that returns null counts too.
      m.nodes_requests++;
      return take_bottom(type, index);
    case SEG_CBLOCKS:
    case SEG_ATOMS:
    case SEG_LATOMS:
      if (type == SEG_CBLOCKS) m.cblocks_requests++;
      else if (type == SEG_ATOMS) m.atoms_requests++;
      else m.latoms_requests++;
      // Low segments go to these types only; once they run out, these types share the top end with
      // hunks.
      if (m.lownext >= 0) return take_low(type, index);
      return take_top(type, index);
    case SEG_HUNKS:
      m.hunks_requests++;
      return take_top(type, index);
    default:
      warning("***> palloc(): bad segment type arg.\n");
      return NULLREF;
  }
}

Ref palloc2(int n, int* index) {
  MemoryState& m = SD.mem;
  if (m.preset == 0) {
    printstr("***> palloc2(): prstmem() has not been called.\n");
    return NULLREF;
  }
  // The difference is one less than the number of free high segments: with highlow = 3 and hightop
  // = 5, n = 2 is served and n = 3 refused.
  if (n > 0 && m.hightop >= 0 && m.hightop - m.highlow >= n) {
    Ref base = NULLREF;
    // Each take comes from just below the previous one, so the last base and index returned are
    // the lowest, the start of the contiguous block.
    for (int k = 0; k < n; k++) base = palloc(SEG_HUNKS, index);
    integset(segtable_ref(), segdesc::TABLE_BYTES);
    return base;
  }
  warning("***> palloc2(): unable to allocate large enough hunk\n");
  return NULLREF;
}
