// The mark-and-sweep garbage collector: clears the marks of every cell,
// marks from the roots, rebuilds the node, atom and lexical-atom free lists
// from the unmarked, inactive cells, and grows node space after a poor
// collection.
//
// Marking uses an explicit stack instead of recursion: a node's car is
// followed first with its cdr set aside, leaves are marked on the spot, so
// long lists need no stack at all. When the stack fills, the object that
// does not fit is left unmarked and a flag is raised; marking then rescans
// the marked cells for unmarked children until none is left, so no depth
// of structure can exhaust it.
#include "memory/collector.h"

#include <emmintrin.h>

#include "core/upcalls.h"
#include "core/roots.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "memory/cells.h"
#include "memory/hunks.h"
#include "memory/segments.h"

namespace {

constexpr int MARK_SLOTS = 4096;

// The passes over node space take it eight cells a turn.
constexpr int TURN = 8;
constexpr uint32_t TURN_BYTES = TURN * NODE_SIZE;  // 80: five 16-byte blocks
static_assert(NODES_PER_SEG % TURN == 0 && TURN_BYTES == 5 * 16);

// Marking works on linear addresses (segment * 16 + offset) of cells: a
// reference is decoded once, when it is met, and what is set aside on the
// stack needs no decoding when it is taken back.
// The loop keeps them in full registers (uint64_t), which the compiler
// adds into an access's address as they are, without widening first.
typedef uint32_t Lin;
inline uint8_t* at(uint64_t c) { return reinterpret_cast<uint8_t*>(ARENA_ADDR + c); }
// A reference to the cell at c: above 1 MB the segment word stops at
// 0xFFFF and the offset takes the rest.
inline Ref ref_at(Lin c) {
  const uint16_t seg = c >> 4 > 0xFFFF ? 0xFFFF : uint16_t(c >> 4);
  return mkref(seg, uint16_t(c - (uint32_t(seg) << 4)));
}
// The linear address of the byte the raw reference r names, for the mark
// loop: the offset word into a register of its own, the segment word
// scaled in r's, four instructions (the compiler's own sequence copies r
// first).
inline uint64_t decode(uint32_t r) {
  uint64_t c;
  // The 32-bit shifts clear r's upper half for the 64-bit add.
  asm("movzwl %w1, %k0\n\t"
      "shrl $16, %k1\n\t"
      "shll $4, %k1\n\t"
      "addq %q1, %0"
      : "=&r"(c), "+r"(r)
      :
      : "cc");
  return c;
}

// c, unknown to the compiler: an address needed on a rare path is then
// computed there, not on the common path before the branch.
inline uint64_t rare(uint64_t c) {
  asm("" : "+r"(c));
  return c;
}

// The stack grows downward, so that the test for room compares with the
// start of the record, which the loop holds anyway.
struct MarkStack {
  Lin slot[MARK_SLOTS];
  Lin* top = slot + MARK_SLOTS;
  bool overflow = false;
  Lin* empty() { return slot + MARK_SLOTS; }
};

// Free nodes below which a collection counts as poor, and the UNALLOC
// segments that must remain before node space grows.
constexpr int32_t GROW_BELOW = 2000;
constexpr int GROW_RESERVE = 16;

// Floats, integers and strings: cells that reach nothing.
constexpr uint64_t LEAF_TAGS = 1ull << TAG_FLOAT | 1ull << TAG_INTEGER | 1ull << TAG_STRING;
inline bool is_leaf_tag(uint8_t t) { return LEAF_TAGS >> (t & TAG_MASK) & 1; }

// True for the low byte of the tag word of a node or hanger node not yet
// marked: the two tags differ in bit 0 only, so one masked compare tells.
inline bool unmarked_list_cell(uint8_t b) {
  static_assert((TAG_NODE ^ TAG_HANGER) == 1 && (TAG_NODE & 1) == 0);
  return (b & (MARKED_BIT | (TAG_MASK & ~1))) == TAG_NODE;
}

// True when the cell at c needs no tracing: already marked, or a leaf,
// which is marked here and now.
inline bool settled_at(uint64_t c) {
  uint8_t b = *at(c);
  if (b & MARKED_BIT) return true;
  if (is_leaf_tag(uint8_t(b & TAG_MASK))) {
    *at(rare(c)) = uint8_t(b | MARKED_BIT);
    return true;
  }
  return false;
}

// Sets the cell at c aside for tracing; when there is no room, leaves it
// for the rescan.
inline void set_aside(MarkStack& st, Lin*& sp, uint64_t c) {
  if (sp != st.slot) *--sp = Lin(c);
  else st.overflow = true;
}

// NIL ends every list and fills most empty fields. The mark loop passes
// it over by its value alone while it is marked, as in sound memory it
// always is: pass_nil is NIL then, read once when the loop starts (marking
// never clears a mark); otherwise NULLREF, and NIL goes the way of any
// cell, which passes it over from when it is marked.
inline uint32_t pass_nil() { return (*at(linear(NIL)) & MARKED_BIT) ? uint32_t(NIL) : uint32_t(NULLREF); }

// True for a field that needs no tracing by its value alone.
inline bool passed(uint32_t r, uint32_t nil) { return r == NULLREF || r == nil; }

// Sets the object of the raw reference r aside, unless it needs no tracing.
inline void later(MarkStack& st, Lin*& sp, uint32_t nil, uint32_t r) {
  if (passed(r, nil)) return;
  uint64_t c = decode(r);
  if (!settled_at(c)) set_aside(st, sp, c);
}
inline void later(MarkStack& st, uint32_t r) { later(st, st.top, pass_nil(), r); }

// later for a field that most often holds a node not yet marked (a
// node's cdr, a symbol's directory links, plist and function), which is
// set aside at once.
inline void later_node(MarkStack& st, Lin*& sp, uint32_t nil, uint32_t r) {
  // Two tests written apart: as one condition, the compiler works out both
  // with flag moves for a field it loaded early.
  if (r == NULLREF) return;
  if (r == nil) return;
  uint64_t c = decode(r);
  if (unmarked_list_cell(*at(c)) || !settled_at(c)) set_aside(st, sp, c);
}

// The stack region between the argument stack and the lowest environment
// frame (the machine stack), and the native stack, must both have room.
// The hard limit: a collection that starts while eval reports running out
// of stack must let that report through.
void check_mark_room() {
  if (stack_exhausted()) fatal(1, "***> MARK(): out of stack space.\n");
}

void trace(MarkStack& st, uint32_t x);

// Array header: a general array's elements are traced; the header, in a
// control block, is not marked.
void mark_array(MarkStack& st, Ref a) {
  if (array::eltype(a) != T) return;
  Ref vec = array::vector(a);
  uint32_t count = array::count(a);
  uint32_t room = (ARENA_SIZE - linear(vec)) / 4;
  if (count > room) count = room;
  check_mark_room();
  for (uint32_t i = 0; i < count; i++) trace(st, rd32(vec, 4 * i));
}

// A DEXPR's definition is its directory's control block.
[[gnu::noinline, gnu::cold]] void check_dcb_link(Ref a) {
  Ref d = atom::dcb(a);
  if (d == NULLREF || tag(d) != TAG_DCB) printstr("***> MARK: broken dcb link.\n");
}

// The raw word at byte off of the cell at c.
inline uint32_t word_at(Lin c, uint32_t off) {
  uint32_t v;
  std::memcpy(&v, at(c) + off, 4);
  return v;
}

// Marks the dynamic atom at c, whose tag word's low byte is b; sets its
// fields aside and returns its value, to be followed next.
[[gnu::always_inline]] inline uint32_t mark_dynamic_atom(MarkStack& st, Lin*& sp, uint32_t nil, Lin c, uint8_t b) {
  *at(c) = uint8_t(b | MARKED_BIT);
  // Set aside in reverse, so that the fields are traced in their order.
  later_node(st, sp, nil, word_at(c, atom::DIRS));
  later(st, sp, nil, word_at(c, atom::LEXICALS));
  later(st, sp, nil, word_at(c, atom::PARENT));
  later(st, sp, nil, word_at(c, atom::PNAME));
  later_node(st, sp, nil, word_at(c, atom::PLIST));
  later(st, sp, nil, word_at(c, atom::KIND));
  later_node(st, sp, nil, word_at(c, atom::FUNCTION));
  if (word_at(c, atom::KIND) == ressym(RS_DEXPR)) check_dcb_link(ref_at(c));
  return word_at(c, atom::VALUE);
}

// True for the low byte of the tag word of a dynamic atom not yet marked,
// and the variant word of the atom at c.
inline bool unmarked_dynamic_atom(uint8_t b, Lin c) {
  return (b & (MARKED_BIT | TAG_MASK)) == TAG_SYMBOL && !(at(c)[atom::VARIANT] & 1);
}

// Marks the cell at c, neither a node nor a dynamic atom (drain marks
// those); sets its children aside and returns the one to follow next.
uint32_t mark_step(MarkStack& st, Lin c) {
  const uint8_t b = *at(c);
  if (b & MARKED_BIT) return NULLREF;
  uint8_t t = uint8_t(b & TAG_MASK);
  switch (t) {
    case TAG_SYMBOL:  // a lexical atom
      *at(c) = uint8_t(b | MARKED_BIT);
      later(st, word_at(c, latom::DYNAMIC));
      return word_at(c, latom::VALUE);
    case TAG_FLOAT:
    case TAG_INTEGER:
    case TAG_STRING:
      *at(c) = uint8_t(b | MARKED_BIT);
      return NULLREF;
    case TAG_ARRAY:
      mark_array(st, ref_at(c));
      return NULLREF;
    case TAG_FRAME:
      return NULLREF;
    case TAG_FREENODE:
    case TAG_FREEATOM:
    case TAG_FREELATOM:
      fatal(1, "***> MARK(): free atom or node list corrupted.\n");
    default:
      if (t < TAG_SYMBOL) {
        SD.mem.held_sysatom++;  // "found unmarked system atom", after the collection
        return NULLREF;
      }
      fatal(1, "***> MARK(): found illegal tag value.\n");
  }
}

// Marks the cell at c, not a node, whose tag word's low byte is b, with
// the stack's top in sp; returns what to follow next.
[[gnu::always_inline]] inline uint32_t mark_other(MarkStack& st, Lin*& sp, uint32_t nil, Lin c, uint8_t b) {
  if (b & MARKED_BIT) return NULLREF;
  if (unmarked_dynamic_atom(b, c)) return mark_dynamic_atom(st, sp, nil, c, b);
  st.top = sp;
  uint32_t next = mark_step(st, c);
  sp = st.top;
  return next;
}

// Marks from the raw reference x and from what was set aside on the stack
// since its top was at base, until it is back at base.
// Nodes, most of what is marked, are marked here: a node's car is followed
// at once, its cdr set aside, unless the car needs no tracing and the cdr
// is followed. Dynamic atoms are marked here too; every other kind of cell
// goes through mark_step.
void drain(MarkStack& st, uint32_t x, Lin* base) {
  Lin* sp = st.top;
  const uint32_t nil = pass_nil();
  for (;;) {
    uint64_t c;
    if (!passed(x, nil)) c = decode(x);
    else if (sp != base) c = *sp++;
    else break;
    uint8_t b = *at(c);
    if (unmarked_list_cell(b)) {
      // Down the chain of cars that are nodes not yet marked; x is what to
      // follow when the chain ends, unless it ends at a car of another
      // kind, which is marked next.
      bool other = false;
      for (;;) {
        *at(c) = uint8_t(b | MARKED_BIT);
        uint32_t a, d;  // raw words: a Ref of the checking build is wider
        std::memcpy(&a, at(c) + node::CAR, 4);
        std::memcpy(&d, at(c) + node::CDR, 4);
        x = d;
        if (a == NULLREF) break;
        uint64_t ca = decode(a);
        uint8_t ba = *at(ca);
        if (ba & MARKED_BIT) break;
        if (!unmarked_list_cell(ba) && is_leaf_tag(uint8_t(ba & TAG_MASK))) {
          *at(rare(ca)) = uint8_t(ba | MARKED_BIT);
          break;
        }
        later_node(st, sp, nil, d);
        c = ca;
        b = ba;
        if (!unmarked_list_cell(b)) {
          other = true;
          break;
        }
      }
      if (!other) continue;
    }
    x = mark_other(st, sp, nil, c, b);
  }
  st.top = sp;
}

// Marks x and everything reachable from it that fits the stack; returns
// with the stack as it found it.
void trace(MarkStack& st, uint32_t x) { drain(st, x, st.top); }

// Visits every cell of every segment of one type, in table and address
// order; fn gets the address of the cell's tag word and the cell. The
// passes over all of memory that every collection makes go through it.
// The cells per segment of a type and the bytes between them.
void cell_geometry(uint16_t type, int* cells, uint32_t* stride) {
  switch (type) {
    case SEG_NODES: *cells = NODES_PER_SEG; *stride = NODE_SIZE; break;
    case SEG_ATOMS: *cells = ATOMS_PER_SEG; *stride = atom::SIZE; break;
    default: *cells = LATOMS_PER_SEG; *stride = latom::SIZE; break;
  }
}

// Calls fn(base, first, end, stride) for every segment of one type, in
// table order: its reference, the addresses of its first cell and just
// past its last, and the bytes between cells.
template <class Fn>
void each_segment(uint16_t type, Fn fn) {
  int cells;
  uint32_t stride;
  cell_geometry(type, &cells, &stride);
  // The count is read afresh for each segment (a hook run by the sweep
  // may carve one); the two bounds as two branches, which cost less than
  // the flag arithmetic the compiler makes of one condition.
  for (int i = 0; i < MAX_SEGS; i++) {
    if (i >= SD.mem.nsegs) break;
    if (seg_type(i) != type) continue;
    Ref base = seg_base(i);
    ArenaPtr<uint8_t> first = P(base);
    fn(base, host_ptr(first), host_ptr(first + uint32_t(cells) * stride), stride);
  }
}

template <class Fn>
void each_tagword(uint16_t type, Fn fn) {
  each_segment(type, [&fn](Ref base, uint8_t* first, uint8_t* end, uint32_t stride) {
    for (uint8_t* p = first; p != end; p += stride) fn(p, base + uint32_t(p - first));
  });
}

template <class Fn>
void each_cell(uint16_t type, Fn fn) {
  each_tagword(type, [&fn](uint8_t*, Ref c) { fn(c); });
}

// Traces the unmarked children of marked cells, which a full stack left
// behind, until a whole pass finds none.
void rescan(MarkStack& st) {
  while (st.overflow) {
    st.overflow = false;
    auto children = [&st](Ref c) {
      uint16_t w = rd16(c, 0);
      if (!(w & MARKED_BIT)) return;
      uint8_t t = uint8_t(w & TAG_MASK);
      if (t == TAG_NODE || t == TAG_HANGER) {
        later(st, car(c));
        later(st, cdr(c));
      } else if (t == TAG_SYMBOL) {
        if (is_lexical(c)) {
          later(st, sym_value(c));
          later(st, latom::dynamic(c));
        } else {
          for (uint32_t off = atom::VALUE; off <= atom::DIRS; off += 4) later(st, rd32(c, off));
          later(st, atom::parent(c));
        }
      }
      drain(st, NULLREF, st.empty());
    };
    each_cell(SEG_NODES, children);
    each_cell(SEG_ATOMS, children);
    each_cell(SEG_LATOMS, children);
  }
}

// Active cells met by the clearing pass, marked once the roots are: a
// fixed table on the native stack; when it fills, the active cells are
// found by a pass of their own instead.
constexpr int ACTIVE_SLOTS = 1024;
struct ActiveCells {
  Ref cell[ACTIVE_SLOTS];
  int n = 0;
  bool overflow = false;
};

// One pass over every cell: clears the marks of the last collection and
// notes the cells still carrying the active bit (roots, in address order).
// Both bits lie in the low byte of the tag word. The marks of a group of
// cells are cleared without a test, and one test of their bytes or-ed
// together passes the group when none is active, as nearly all are:
// thirty-two cells a group, then sixteen, eight, and one by one.
template <uint32_t STRIDE, int GROUP>
[[gnu::always_inline]] inline uint8_t* unmark_group(ActiveCells& act, Ref base, uint8_t* first, uint8_t* p) {
  constexpr uint8_t KEEP = uint8_t(~MARKED_BIT);
  uint8_t any = 0;
#pragma GCC unroll 32
  for (int j = 0; j < GROUP; j++) any = uint8_t(any | p[j * STRIDE]);
  // The bytes are read again by the clearing: one and-to-memory each.
  asm volatile("" ::: "memory");
#pragma GCC unroll 32
  for (int j = 0; j < GROUP; j++) p[j * STRIDE] &= KEEP;
  if (any & ACTIVE_BIT)
    for (int j = 0; j < GROUP; j++) {
      uint8_t* q = p + j * STRIDE;
      if (!(*q & ACTIVE_BIT)) continue;
      if (act.n < ACTIVE_SLOTS) act.cell[act.n++] = base + uint32_t(q - first);
      else act.overflow = true;
    }
  return p + GROUP * STRIDE;
}

template <uint32_t STRIDE, int CELLS>
void unmark_segment(ActiveCells& act, Ref base, uint8_t* first) {
  uint8_t* p = first;
  for (int i = 0; i < CELLS / 32; i++) p = unmark_group<STRIDE, 32>(act, base, first, p);
  if (CELLS % 32 >= 16) p = unmark_group<STRIDE, 16>(act, base, first, p);
  if (CELLS % 16 >= 8) p = unmark_group<STRIDE, 8>(act, base, first, p);
  for (int i = 0; i < CELLS % 8; i++) p = unmark_group<STRIDE, 1>(act, base, first, p);
}

// A segment of node space lying at a 16-byte boundary, as every one named
// by its paragraph does: the marks are cleared one by one and the cells'
// active bits or-ed together in the segment's 16-byte blocks, a turn of
// eight cells being five blocks that each hold the tag bytes of their cells
// at places of their own; one test then passes a segment with no active
// cell, as nearly all are, and one with some is looked at again.
void unmark_nodes(ActiveCells& act, Ref base, uint8_t* first) {
  constexpr uint8_t KEEP = uint8_t(~MARKED_BIT);
  __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0, a4 = a0;
  uint8_t* p = first;
#pragma GCC unroll 3
  for (int t = 0; t < NODES_PER_SEG / TURN; t++, p += TURN_BYTES) {
    const __m128i* b = reinterpret_cast<const __m128i*>(p);
    a0 = _mm_or_si128(a0, _mm_load_si128(b));
    a1 = _mm_or_si128(a1, _mm_load_si128(b + 1));
    a2 = _mm_or_si128(a2, _mm_load_si128(b + 2));
    a3 = _mm_or_si128(a3, _mm_load_si128(b + 3));
    a4 = _mm_or_si128(a4, _mm_load_si128(b + 4));
#pragma GCC unroll 8
    for (int j = 0; j < TURN; j++) p[j * NODE_SIZE] &= KEEP;
  }
  // The active bit is a byte's top bit, which movemask gathers; the tag
  // bytes lie at 0 and 10, 4 and 14, 8, 2 and 12, 6 of the five blocks.
  static_assert(ACTIVE_BIT == 0x80);
  const int any = (_mm_movemask_epi8(a0) & 0x0401) | (_mm_movemask_epi8(a1) & 0x4010) |
                  (_mm_movemask_epi8(a2) & 0x0100) | (_mm_movemask_epi8(a3) & 0x1004) |
                  (_mm_movemask_epi8(a4) & 0x0040);
  if (any == 0) return;
  for (int k = 0; k < NODES_PER_SEG; k++) {
    if (!(first[k * NODE_SIZE] & ACTIVE_BIT)) continue;
    if (act.n < ACTIVE_SLOTS) act.cell[act.n++] = base + uint32_t(k) * NODE_SIZE;
    else act.overflow = true;
  }
}

void unmark_all(ActiveCells& act) {
  each_segment(SEG_NODES, [&act](Ref base, uint8_t* first, uint8_t*, uint32_t) {
    if (uintptr_t(first) % 16 == 0) unmark_nodes(act, base, first);
    else unmark_segment<NODE_SIZE, NODES_PER_SEG>(act, base, first);
  });
  each_segment(SEG_ATOMS, [&act](Ref base, uint8_t* first, uint8_t*, uint32_t) {
    unmark_segment<atom::SIZE, ATOMS_PER_SEG>(act, base, first);
  });
  each_segment(SEG_LATOMS, [&act](Ref base, uint8_t* first, uint8_t*, uint32_t) {
    unmark_segment<latom::SIZE, LATOMS_PER_SEG>(act, base, first);
  });
}

// Every cell still carrying the active bit is a root.
void mark_active_cells(const ActiveCells& act) {
  for (int i = 0; i < act.n; i++) MARK(act.cell[i]);
  if (!act.overflow) return;
  auto root = [](uint8_t* p, Ref c) {
    if (*p & ACTIVE_BIT) MARK(c);
  };
  each_tagword(SEG_NODES, root);
  each_tagword(SEG_ATOMS, root);
  each_tagword(SEG_LATOMS, root);
}

// Marks from every root of the registry, then from the active cells.
void mark_roots(const ActiveCells& act) {
  roots::all([](Ref slot) { MARK(rd32(slot, 0)); }, ROOTS_MARK, mark_slot, nullptr);
  mark_active_cells(act);
}

// The warnings held back while the collection ran, as many as were met.
void give_held_warnings() {
  MemoryState& m = SD.mem;
  for (; m.held_sysatom > 0; m.held_sysatom--) warning("***> MARK():  found unmarked system atom.\n");
  for (; m.held_sysnode > 0; m.held_sysnode--) warning("***> SWEEP(): found system node in s-expr space.\n");
}

}  // namespace

void MARK(Ref x) {
  if (x == NULLREF || is_marked(x)) return;
  check_mark_room();
  MarkStack st;
  trace(st, uint32_t(x));
  rescan(st);
}

void mark_slot(Ref slot, void*) { MARK(rd32(slot, 0)); }

namespace {

// What the sweep does with a cell of node space, decided by the low byte of
// its tag word (the bits and the tag): most cells are live, or dead and
// plain, and one look-up in this table settles them. The same case as a
// bit, for the cases of a turn of cells or-ed together.
enum SweepCase : uint8_t { SWEEP_KEEP, SWEEP_FREE, SWEEP_LOOK };
struct SweepTable {
  uint8_t of[256];
  uint8_t bit[256];
  constexpr SweepTable() : of(), bit() {
    for (int b = 0; b < 256; b++) {
      int t = b & TAG_MASK;
      bool live = b & (ACTIVE_BIT | MARKED_BIT);
      // A system tag is counted for its warning; a dead string may own text.
      of[b] = t < TAG_SYMBOL || (t == TAG_STRING && !live) ? SWEEP_LOOK : live ? SWEEP_KEEP : SWEEP_FREE;
      bit[b] = uint8_t(1 << of[b]);
    }
  }
};
constexpr SweepTable SWEEP_CASE;

// A cell that is neither plainly live nor plainly dead: a system tag is
// counted for its warning, given after the collection; a dead string's
// text goes back to hunk space before the cell is pushed. freehunk may
// warn, and a warning hook may take nodes: the list so far is in the
// static data while it runs.
[[gnu::noinline]] NodeList sweep_odd_node(uint8_t* p, uint32_t delta, NodeList l) {
  MemoryState& m = SD.mem;
  Ref c = uint32_t(uintptr_t(p)) + delta;
  uint8_t t = *p & TAG_MASK;
  if (t < TAG_SYMBOL) m.held_sysnode++;
  if (*p & (ACTIVE_BIT | MARKED_BIT)) return l;
  if (t == TAG_STRING && str::text(c) != NULLREF) {
    m.node_head = l.head;
    m.node_count = l.count;
    freehunk(str::text(c), str::hunksize(c));
    l = NodeList{m.node_head, m.node_count};
  }
  push_free_node(l, p, c);
  return l;
}

// Sweeps one cell of node space at p.
[[gnu::always_inline]] inline void sweep_node(NodeList& l, uint8_t* p, uint32_t delta) {
  // One compare tells the three cases apart.
  static_assert(SWEEP_KEEP < SWEEP_FREE && SWEEP_FREE < SWEEP_LOOK);
  uint8_t k = SWEEP_CASE.of[*p];
  if (k == SWEEP_FREE) push_free_node(l, p, uint32_t(uintptr_t(p)) + delta);
  else if (k > SWEEP_FREE) l = sweep_odd_node(p, delta, l);
}

// A turn of dead cells made free cells in five 16-byte stores: pushed one
// by one, each cell's tag word is 34, its car NIL, its cdr the cell before
// it, and the first one's the list as it was. That picture is the same for
// every turn of a segment but the links' offset words, which grow by a
// turn's bytes from one turn to the next: the blocks are made once for a
// turn, and moved on to the next by one 16-bit add each.
struct FreeTurn {
  __m128i b0 = _mm_setzero_si128(), b1 = b0, b2 = b0, b3 = b0, b4 = b0;
  uint8_t* made_for = nullptr;  // the turn the blocks picture

  // The blocks for the turn at p, whose first cell is c (its offset word
  // far enough below 0x10000 that the offsets of a segment do not carry).
  [[gnu::always_inline]] void make(uint8_t* p, Ref c) {
    uint8_t picture[TURN_BYTES];
    for (int j = 0; j < TURN; j++) {
      const uint64_t freecell = TAG_FREENODE | uint64_t(NIL) << 16;
      const uint32_t link = j == 0 ? 0 : c + uint32_t(j - 1) * NODE_SIZE;
      std::memcpy(picture + j * NODE_SIZE, &freecell, 8);
      std::memcpy(picture + j * NODE_SIZE + node::CDR, &link, 4);
    }
    b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture));
    b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + 16));
    b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + 32));
    b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + 48));
    b4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + 64));
    made_for = p;
  }

  // Frees the turn at p, whose first cell is c, on l.
  [[gnu::always_inline]] void put(NodeList& l, uint8_t* p, Ref c) {
    if (p != made_for) make(p, c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), b1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), b2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), b3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 64), b4);
    const uint32_t link = l.head;
    std::memcpy(p + node::CDR, &link, 4);
    l.head = c + (TURN - 1) * NODE_SIZE;
    l.count += TURN;
    // The links' offset words of cells 1 to 7, in blocks 1 to 4 (16-bit
    // lanes, low lane first), a turn further on.
    constexpr int16_t S = int16_t(TURN_BYTES);
    b1 = _mm_add_epi16(b1, _mm_set_epi16(0, 0, S, 0, 0, 0, 0, S));
    b2 = _mm_add_epi16(b2, _mm_set_epi16(S, 0, 0, 0, 0, S, 0, 0));
    b3 = _mm_add_epi16(b3, _mm_set_epi16(0, 0, 0, S, 0, 0, 0, 0));
    b4 = _mm_add_epi16(b4, _mm_set_epi16(0, S, 0, 0, 0, 0, S, 0));
    made_for = p + TURN_BYTES;
  }
};

// Sweeps one segment of node space, in address order, a turn at a time.
// Segments all dead, or dead and live in long runs, are common (garbage,
// long-lived structure): from the segment's start, each turn is tested
// whole, by its cases or-ed together, and freed by FreeTurn or passed over
// while it is all of one case; from the first turn that is not, the rest of
// the segment is swept cell by cell.
void sweep_nodes(NodeList& l, Ref base, uint8_t* first) {
  const uint32_t delta = base - uint32_t(uintptr_t(first));  // cell = host address + delta
  uint8_t* p = first;
  uint8_t* const end = first + NODES_PER_SEG * NODE_SIZE;
  // Offsets of the segment's cells must not carry for FreeTurn.
  if (refoff(base) <= 0xFFFF - NODES_PER_SEG * NODE_SIZE) {
    FreeTurn freeturn;
    for (; p != end; p += TURN_BYTES) {
      uint8_t cases = 0;
#pragma GCC unroll 8
      for (int j = 0; j < TURN; j++) cases = uint8_t(cases | SWEEP_CASE.bit[p[j * NODE_SIZE]]);
      if (cases == 1 << SWEEP_FREE) freeturn.put(l, p, uint32_t(uintptr_t(p)) + delta);
      else if (cases != 1 << SWEEP_KEEP) break;
    }
  }
  for (; p != end; p += TURN_BYTES) {
#pragma GCC unroll 8
    for (int j = 0; j < TURN; j++) sweep_node(l, p + j * NODE_SIZE, delta);
  }
}

}  // namespace

void SWEEP() {
  MemoryState& m = SD.mem;
  m.node_head = m.atom_head = m.latom_head = NULLREF;
  m.node_count = m.atom_count = m.latom_count = 0;
  // The free node list is built in locals and stored once: the cells
  // written here cannot alias the static data.
  NodeList l{NULLREF, 0};
  each_segment(SEG_NODES, [&l](Ref base, uint8_t* first, uint8_t*, uint32_t) { sweep_nodes(l, base, first); });
  m.node_head = l.head;
  m.node_count = l.count;
  // The bits, the tag and bit 0 of the variant word all lie in low bytes.
  // pushatom checks the memory sentinel (the communication area) three
  // times an atom. Found intact here, it stays intact while nothing is
  // written but atoms outside the area: until a message is printed or an
  // atom of a segment over the area is pushed, the pushes need not check.
  bool intact = memsentinel_intact();
  each_segment(SEG_ATOMS, [&intact](Ref base, uint8_t* first, uint8_t* end, uint32_t stride) {
    const uint8_t* area = arena_at(linear(comm::AREA));
    const bool apart = end <= area || first >= area + comm::BYTES;
    for (uint8_t* p = first; p != end; p += stride) {
      Ref a = base + uint32_t(p - first);
      uint8_t b = *p, t = uint8_t(b & TAG_MASK);
      if (t != TAG_FREEATOM && t != TAG_SYMBOL) {
        printstr("***> SWEEP(): found atom with bad tag.\n");
        intact = false;
      }
      if (p[atom::VARIANT] & 1) {
        printstr("***> SWEEP(): found bad dynamic atom variant.\n");
        intact = false;
      }
      if (b & (ACTIVE_BIT | MARKED_BIT)) continue;
      if (intact && apart) {
        pushatom_sentinel_intact(a);
      } else {
        pushatom(a);
        intact = false;  // its writes may have reached the area
      }
    }
  });
  each_tagword(SEG_LATOMS, [](uint8_t* p, Ref a) {
    uint8_t b = *p, t = uint8_t(b & TAG_MASK);
    if (t != TAG_FREELATOM && t != TAG_SYMBOL) printstr("***> SWEEP(): found lexical atom with bad tag.\n");
    if (!(p[latom::VARIANT] & 1)) printstr("***> SWEEP(): found bad lexical atom variant.\n");
    if (!(b & (ACTIVE_BIT | MARKED_BIT))) pushlatm(a);
  });
}

namespace {

// Unmarks, marks from the roots and sweeps; then gives the warnings the
// collection held back.
void collect() {
  MemoryState& m = SD.mem;
  if (m.nsegs == 0) return;
  m.held_sysatom = m.held_sysnode = 0;
  ActiveCells act;
  unmark_all(act);
  mark_roots(act);
  SWEEP();
  give_held_warnings();
}

}  // namespace

Ref gc() {
  MemoryState& m = SD.mem;
  if (SD.sys.status[ST_GC_BELL] != NIL) PRNTCHR(7);
  collect();
  if (m.node_count <= GROW_BELOW && m.nfree > GROW_RESERVE) allocseg(SEG_NODES, (m.nfree - 2) / 3);
  if (m.node_count == 0) return NIL;
  return mkinteger(m.node_count);
}

#ifdef VESKAN_GC_STRESS
void collect_always() {
  // A warning given after the collection may run a hook that allocates:
  // that allocation does not collect again.
  static bool collecting = false;
  if (collecting) return;
  collecting = true;
  collect();
  collecting = false;
}
#endif
