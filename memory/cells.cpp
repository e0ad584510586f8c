// Cell allocation: the four free lists of fixed-size cells (nodes, dynamic
// atoms, lexical atoms, control blocks), carving of new segments into cells,
// the start-up reset and the constructors of node-sized objects and streams.
#include "memory/cells.h"

#include <emmintrin.h>

#include <cstdio>

#include "core/upcalls.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "memory/collector.h"
#include "memory/hunks.h"
#include "memory/segments.h"

// A collect-always build collects before every allocation from a free list.
#ifdef VESKAN_GC_STRESS
static inline void stress_collect() { collect_always(); }
#else
static inline void stress_collect() {}
#endif

// Gives a warning about the cell being handed out (active already): the
// warning hook may move memory, so the cell is held meanwhile and given
// back as found in its slot.
static Ref warn_keeping(const char* msg, Ref cell) {
  Held kept(cell);
  warning(msg);
  return kept.get();
}

// ---- Nodes -------------------------------------------------------------

// Makes cell a fresh node: active, tag 30, car and cdr NIL.
static Ref fresh_node(Ref cell) {
  set_active(cell);
  set_tag(cell, TAG_NODE);
  set_car(cell, NIL);
  set_cdr(cell, NIL);
  return cell;
}

// Each damaged-list warning is given once the list is consistent again and
// the cell being handed out is taken (active): a warning hook evaluates, so
// it may allocate and collect.
Ref popnode_slow() {
  MemoryState& m = SD.mem;
  stress_collect();
  for (;;) {
    if (m.node_count == 0) {
      if (m.node_head != NULLREF) {
        // The sweep rebuilds the list from the segments.
        m.node_head = NULLREF;
        warning("***> popnode(): s-expression free-list bashed.\n");
        if (m.node_count != 0) continue;
      }
      Ref r = gc();
      if (r == NIL) {
        if (!GETCHUNK(SEG_NODES)) fatal(1, "***> popnode(): out of s-expression space.\n");
        continue;
      }
      // The collector's integer cell is the allocation: the free count
      // already accounts for it.
      return fresh_node(r);
    }
    if (m.node_head == NULLREF) {
      // The count says cells are free but there is no list: forget the
      // count, so that a collection rebuilds the list from the segments.
      m.node_count = 0;
      warning("***> POPNODE(): node free-list ptr bashed.\n");
      continue;
    }
    m.node_count--;
    Ref cell = m.node_head;
    if (tag(cell) != TAG_FREENODE) fatal(1, "***> POPNODE(): free node list corrupted.\n");
    bool stray_car = car(cell) != NIL;
    m.node_head = cdr(cell);
    fresh_node(cell);
    if (stray_car) return warn_keeping("***> POPNODE(): non-nil car of node on free-list\n", cell);
    return cell;
  }
}

// A free cell's whole tag word: the free tag, both bits clear, bits 8-15
// zero (a carved segment holds leftover bytes there).
static void free_tagword(Ref cell, uint8_t freetag) { wr16(cell, 0, freetag); }

void pushnode(Ref cell) {
  NodeList l{SD.mem.node_head, SD.mem.node_count};
  push_free_node(l, host_ptr(P(cell)), cell);
  SD.mem.node_head = l.head;
  SD.mem.node_count = l.count;
}

// ---- Dynamic atoms -------------------------------------------------------

Ref popatom() {
  MemoryState& m = SD.mem;
  stress_collect();
  for (;;) {
    if (m.atom_count == 0) {
      if (!GETCHUNK(SEG_ATOMS)) fatal(1, "***> popatom(): out of RAM.\n");
      continue;
    }
    if (m.atom_head == NULLREF) {
      // Count without a list: forget it and carve afresh; the next
      // collection gathers whatever the lost list held.
      m.atom_count = 0;
      warning("***> POPATOM(): dynamic atom free-list bashed.\n");
      continue;
    }
    m.atom_count--;
    Ref a = m.atom_head;
    m.atom_head = atom::parent(a);
    bool damaged = !integchk(a, atom::SIZE);
    set_active(a);
    set_tag(a, TAG_SYMBOL);
    atom::set_mode(a, 0);
    atom::set_value(a, UNBOUND);
    atom::set_variant(a, 0);
    atom::set_parent(a, NIL);
    if (damaged) return warn_keeping("***> POPATOM(): dynamic atom free-list corrupted.\n", a);
    return a;
  }
}

// Calls the memory sentinel; on failure names the atom being freed.
static void sentinel_check(const char* msg, Ref a) {
  if (memsentinel(msg)) return;
  char buf[40];
  snprintf(buf, sizeof buf, "p = %lx(hex)\n", (unsigned long)a);
  printstr(buf);
}

// pushatom's work, the sentinel checked between its steps or not.
template <bool CHECKED>
static inline void push_atom(Ref a) {
  free_tagword(a, TAG_FREEATOM);
  if (CHECKED) sentinel_check("memory error after setting tag in pushatom()\n", a);
  atom::set_variant(a, 0);
  atom::init_fields(a, NIL, NIL, NIL, NULLREF);
  atom::set_parent(a, SD.mem.atom_head);
  SD.mem.atom_head = a;
  if (CHECKED) sentinel_check("memory error before integset in pushatom()\n", a);
  integset(a, atom::SIZE);
  if (CHECKED) sentinel_check("memory error after integset in pushatom()\n", a);
  SD.mem.atom_count++;
}

void pushatom(Ref a) { push_atom<true>(a); }

// True when the atom at p is as pushatom leaves an atom but for its parent
// and checksum: tag word 35, variant 0, the seven fields from value to
// directory links NIL, mode, lexical depth and dcb 0 (an atom the last sweep
// freed and nothing has taken since).
static bool freed_already(const uint8_t* p) {
  static_assert(atom::VALUE == 4 && atom::DIRS == 28 && atom::MODE == 32 && atom::PARENT == 34 &&
                atom::LEXDEPTH == 38 && atom::DCB == 40 && atom::CHECKSUM == 44);
  const __m128i nil = _mm_set1_epi32(int32_t(uint32_t(NIL)));
  const __m128i head = _mm_insert_epi16(_mm_insert_epi16(nil, 0, 1), TAG_FREEATOM, 0);  // tag word, variant
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, head), _mm_cmpeq_epi8(b, nil))) != 0xFFFF) return false;
  uint16_t mode;
  uint64_t rest;  // the parent's high word, lexical depth, dcb
  std::memcpy(&mode, p + atom::MODE, 2);
  std::memcpy(&rest, p + atom::PARENT + 2, 8);
  return mode == 0 && rest >> 16 == 0;
}

void pushatom_sentinel_intact(Ref a) {
  uint8_t* p = host_ptr(P(a));
  if (!freed_already(p)) {
    push_atom<false>(a);
    return;
  }
  // Only the parent and the checksum change: the sum of the atom's words
  // is that of its fixed words and of the parent's two.
  const uint32_t parent = SD.mem.atom_head;
  constexpr uint32_t nil = NIL;
  constexpr uint16_t fixed = uint16_t(TAG_FREEATOM + 7 * ((nil & 0xFFFF) + (nil >> 16)));
  const uint16_t sum = uint16_t(fixed + (parent & 0xFFFF) + (parent >> 16));
  std::memcpy(p + atom::PARENT, &parent, 4);
  std::memcpy(p + atom::CHECKSUM, &sum, 2);
  SD.mem.atom_head = a;
  SD.mem.atom_count++;
}

// ---- Lexical atoms -------------------------------------------------------

Ref poplatm() {
  MemoryState& m = SD.mem;
  stress_collect();
  while (m.latom_count == 0)
    if (!GETCHUNK(SEG_LATOMS)) fatal(1, "***> poplatm(): out of memory.\n");
  if (m.latom_head == NULLREF) fatal(1, "***> POPLATM(): free-list ptr bashed.\n");
  m.latom_count--;
  Ref a = m.latom_head;
  m.latom_head = latom::dynamic(a);
  bool damaged = tag(a) != TAG_FREELATOM;
  set_active(a);
  set_tag(a, TAG_SYMBOL);
  wr16(a, latom::VARIANT, 1);
  set_sym_value(a, UNBOUND);
  latom::set_dynamic(a, NIL);
  latom::set_level(a, 0);
  if (damaged) return warn_keeping("***> POPLATOM(): free-list corrupted.\n", a);
  return a;
}

void pushlatm(Ref a) {
  free_tagword(a, TAG_FREELATOM);
  wr16(a, latom::VARIANT, 1);
  set_sym_value(a, NIL);
  latom::set_level(a, 0);
  latom::set_dynamic(a, SD.mem.latom_head);
  SD.mem.latom_count++;
  SD.mem.latom_head = a;
}

// ---- Control blocks ------------------------------------------------------

Ref POPCB() {
  MemoryState& m = SD.mem;
  stress_collect();
  for (;;) {
    if (m.cb_count == 0) {
      if (!GETCHUNK(SEG_CBLOCKS)) fatal(1, "***> POPCB(): out of memory space.\n");
      continue;
    }
    if (m.cb_head == NULLREF) {
      // Count without a list: report it, forget the count and carve afresh.
      printstr("***> POPCB(): free cb list probably damaged.\n");
      m.cb_count = 0;
      continue;
    }
    Ref b = m.cb_head;
    m.cb_head = freecb::link(b);
    if (!integchk(b, freecb::CHECKED_BYTES)) printstr("***> POPCB(): free cb list probably damaged.\n");
    freecb::set_link(b, NULLREF);
    integset(b, freecb::CHECKED_BYTES);
    m.cb_count--;
    return b;
  }
}

void pushcb(Ref b) {
  free_tagword(b, TAG_FREECB);
  freecb::set_link(b, SD.mem.cb_head);
  integset(b, freecb::CHECKED_BYTES);
  SD.mem.cb_count++;
  SD.mem.cb_head = b;
}

// ---- Carving segments ------------------------------------------------------

// Pushes every cell of a new segment in ascending address order, so that
// the next cells handed out come from the top of the segment downward.
static void carve(Ref base, int cells, uint32_t stride, void (*push)(Ref)) {
  for (int i = 0; i < cells; i++) push(base + uint32_t(i) * stride);
}

// carve for a node segment, the list kept in locals meanwhile.
static void carve_nodes(Ref base) {
  NodeList l{SD.mem.node_head, SD.mem.node_count};
  uint8_t* p = host_ptr(P(base));
  for (int i = 0; i < NODES_PER_SEG; i++, p += NODE_SIZE) push_free_node(l, p, base + uint32_t(i) * NODE_SIZE);
  SD.mem.node_head = l.head;
  SD.mem.node_count = l.count;
}

int GETCHUNK(int type) {
  if (!integchk(segtable_ref(), segdesc::TABLE_BYTES))
    fatal(1, "***> GETCHUNK(): segment descriptor table bashed.\n");
  int index = -1;
  Ref base = palloc(type, &index);
  if (base == NULLREF) return 0;
  set_seg_type(index, uint16_t(type));
  integset(segtable_ref(), segdesc::TABLE_BYTES);
  switch (type) {
    case SEG_NODES: carve_nodes(base); return 1;
    case SEG_CBLOCKS: carve(base, CBS_PER_SEG, CB_SIZE, pushcb); return 1;
    case SEG_ATOMS: carve(base, ATOMS_PER_SEG, atom::SIZE, pushatom); return 1;
    case SEG_LATOMS: carve(base, LATOMS_PER_SEG, latom::SIZE, pushlatm); return 1;
    default:
      warning("***> GETCHUNK(): segment type error.\n");
      return 0;
  }
}

int allocseg(int type, int n) {
  int done = 0;
  while (done < n && GETCHUNK(type)) done++;
  return done;
}

void INITSTOR() {
  MemoryState& m = SD.mem;
  m.nsegs = 0;
  SD.sys.status[ST_GC_BELL] = NIL;
  m.node_head = m.atom_head = m.latom_head = m.cb_head = NULLREF;
  m.node_count = m.atom_count = m.latom_count = m.cb_count = 0;
  // Hunk space goes with the segments the preset forgets.
  m.small_head = m.big_head = NULLREF;
  m.small_count = 0;
  if (!PRSTMEM()) fatal(1, "***> INITSTOR: unable to reset memory.\n");
  integset(segtable_ref(), segdesc::TABLE_BYTES);
}

// ---- Constructors ----------------------------------------------------------

Ref mkfloat(double d) {
  Ref c = popnode();
  set_tag(c, TAG_FLOAT);
  set_float_value(c, d);
  return c;
}

Ref mkstring(int32_t n) {
  Ref s = popnode();
  set_tag(s, TAG_STRING);
  // Until the text is in place the cell holds no hunk, so that a collection
  // run meanwhile (a warning hook may evaluate) never frees a stray one.
  str::set_text(s, NULLREF);
  str::set_hunksize(s, 0);
  // A length with no room for its NUL is an illegal size for gethunk.
  int32_t size = n >= 0 && n < INT32_MAX ? n + 1 : 0;
  Ref h = trygethunk(size);
  if (h == NULLREF && size > 0) {
    // Hunk space is full: dead strings hold their hunks until a collection
    // returns them, so collect before giving up.
    Ref r = gc();
    if (r != NIL) clear_active(r);
    h = gethunk(size);
  }
  if (h == NULLREF) fatal(1, "***> mkstring(): out of string space.\n");
  str::set_hunksize(s, hunk::length(h));
  str::set_text(s, h);
  std::memset(P(h), 0, size_t(n));
  return s;
}

Ref mkstream() {
  Ref b = POPCB();
  std::memset(P(b), 0, CB_SIZE);
  set_tag(b, TAG_STREAM);
  return b;
}
