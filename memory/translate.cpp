// Pointer translation: the map from old segment paragraphs to descriptors,
// XTLT, and the translation of segments by type, of the roots and of the
// free hunks.
#include "memory/translate.h"

#include <cstdio>
#include <cstring>

#include "core/upcalls.h"
#include "core/roots.h"
#include "core/staticdata.h"
#include "memory/segments.h"

namespace {

// The map's paragraphs are found through a hash table twice their number,
// never full: a translation pass looks up every reference of memory.
constexpr unsigned HASH_SLOTS = 2 * MAX_SEGS;
inline unsigned hash_slot(uint16_t para) { return (para * 40503u >> 8) % HASH_SLOTS; }

void report_pointer(const char* msg, const char* fmt, Ref r) {
  char buf[48];
  std::snprintf(buf, sizeof buf, fmt, static_cast<unsigned long>(r));
  printstr(msg);
  printstr(buf);
}

// XTLT itself, inlined into the passes over memory.
inline Ref translated(Ref r) {
  if (r == NULLREF) return r;
  uint16_t p = refseg(r);
  if ((p >= SD.mem.psp && p < DS_PARA) || p == DS_PARA || p == SS_PARA) return r;
  if (refoff(r) >= SEG_BYTES) {
    report_pointer("***> XTLT: bad pointer offset.\n", "bad pointer = %lx (hex)\n", r);
    return r;
  }
  const MemoryState& m = SD.mem;
  for (unsigned slot = hash_slot(p); m.xlt_hash[slot] != 0; slot = (slot + 1) % HASH_SLOTS) {
    int i = m.xlt_hash[slot] - 1;
    if (m.xlt_oldpara[i] == p) return mkref(m.xlt_newpara[i], refoff(r));
  }
  report_pointer("***> RESTORE(): bad pointer, cannot reconstruct.\n", "bad pointer = %lx\n", r);
  return r;
}

void xtlt_at(Ref cell, uint32_t off) { wr32(cell, off, translated(rd32(cell, off))); }

void translate_nodes(Ref base) {
  for (int k = 0; k < NODES_PER_SEG; k++) {
    Ref c = base + uint32_t(k) * NODE_SIZE;
    switch (tag(c)) {
      case TAG_FLOAT:
      case TAG_INTEGER:
        break;
      case TAG_STRING:
        xtlt_at(c, str::TEXT);
        break;
      case TAG_NODE:
      case TAG_HANGER:
      case TAG_FREENODE:
        xtlt_at(c, 2);
        xtlt_at(c, 6);
        break;
      default:
        printstr("***> RESTORE: bad tag in node.\n");
        break;
    }
  }
}

void translate_atoms(Ref base) {
  static const uint32_t FIELDS[] = {atom::PARENT, atom::FUNCTION, atom::KIND, atom::VALUE,
                                    atom::PLIST, atom::PNAME, atom::LEXICALS, atom::DIRS,
                                    atom::DCB};
  for (int k = 0; k < ATOMS_PER_SEG; k++) {
    Ref a = base + uint32_t(k) * atom::SIZE;
    for (uint32_t off : FIELDS) xtlt_at(a, off);
    integset(a, atom::SIZE);
  }
}

void translate_latoms(Ref base) {
  for (int k = 0; k < LATOMS_PER_SEG; k++) {
    Ref a = base + uint32_t(k) * latom::SIZE;
    xtlt_at(a, latom::VALUE);
    xtlt_at(a, latom::DYNAMIC);
  }
}

void translate_cblocks(Ref base) {
  for (int k = 0; k < CBS_PER_SEG; k++) {
    Ref b = base + uint32_t(k) * CB_SIZE;
    switch (tag(b)) {
      case TAG_FREECB:
        if (!integchk(b, freecb::CHECKED_BYTES)) printstr("***> RESTORE: bad fcb.\n");
        xtlt_at(b, freecb::LINK);
        integset(b, freecb::CHECKED_BYTES);
        break;
      case TAG_STREAM:
        xtlt_at(b, fcb::TOKOBJ);
        xtlt_at(b, fcb::SPAREREF);
        integset(b, CB_SIZE);
        break;
      case TAG_DCB:
        if (!integchk(b, dcb::USED_BYTES)) printstr("***> RESTORE: bad dcb.\n");
        for (int j = 0; j < dcb::BUCKETS; j++) {
          xtlt_at(b, dcb::FIRST + 4 * uint32_t(j));
          xtlt_at(b, dcb::BEFORE + 4 * uint32_t(j));
        }
        xtlt_at(b, dcb::TAIL);
        xtlt_at(b, dcb::HEAD);
        integset(b, dcb::USED_BYTES);
        break;
      default:
        warning("***> XTLT: bad tag in CBBLOCK\n");
        break;
    }
  }
}

// Walks one free-hunk list from its (translated) head; a list longer than
// hunk space can hold is a damaged one going round in a circle.
void translate_hunk_list(Ref h) {
  long limit = long(MAX_SEGS) * (SEG_BYTES / 16);
  for (; h != NULLREF && limit-- > 0; h = hunk::link(h)) {
    xtlt_at(h, hunk::LINK);
    integset(h, hunk::HEADER_BYTES);
  }
}

}  // namespace

void xtlt_begin() {
  SD.mem.xlt_count = 0;
  std::memset(SD.mem.xlt_hash, 0, sizeof SD.mem.xlt_hash);
}

void xtlt_map(uint16_t oldpara, uint16_t newpara) {
  MemoryState& m = SD.mem;
  if (m.xlt_count >= MAX_SEGS) return;
  // A paragraph already in the map keeps its first entry, as the linear
  // search of the list would find it.
  unsigned slot = hash_slot(oldpara);
  for (; m.xlt_hash[slot] != 0; slot = (slot + 1) % HASH_SLOTS)
    if (m.xlt_oldpara[m.xlt_hash[slot] - 1] == oldpara) return;
  m.xlt_oldpara[m.xlt_count] = oldpara;
  m.xlt_newpara[m.xlt_count] = newpara;
  m.xlt_count++;
  m.xlt_hash[slot] = uint8_t(m.xlt_count);
}

Ref XTLT(Ref r) { return translated(r); }

void translate_segment(int i) {
  Ref base = seg_base(i);
  switch (seg_type(i)) {
    case SEG_NODES: translate_nodes(base); break;
    case SEG_ATOMS: translate_atoms(base); break;
    case SEG_LATOMS: translate_latoms(base); break;
    case SEG_CBLOCKS: translate_cblocks(base); break;
    default: break;  // hunk space holds no references but the free hunks' links
  }
}

void translate_free_hunks() {
  translate_hunk_list(SD.mem.small_head);
  translate_hunk_list(SD.mem.big_head);
}

void translate_memory() {
  for (int i = 0; i < SD.mem.nsegs && i < MAX_SEGS; i++) translate_segment(i);
  translate_roots(visit_roots, XTLT);
  translate_free_hunks();
}
