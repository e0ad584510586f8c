// Cell allocation: carving order, the four free lists, the first node after
// the reset, damaged lists, the constructors and the ALLOC builtin.
#include "memtest.h"
#include "support/kept.h"
#include "support/lisp.h"

namespace {

// Default machine: three low segments at 1400, 1500, 1600; high area from
// the end of the stack region (3D8A) upward.
constexpr Ref LOW0 = 0x14000000, HIGH0 = 0x3D8A0000;

struct CarveCase {
  const char* name;
  int type;
  Ref base;          // where the first segment of the type comes from
  int32_t cells;     // cells per segment
  uint32_t stride;
  int32_t MemoryState::*count;
  RefWord MemoryState::*head;
};

const CarveCase CARVE[] = {
    {"nodes", SEG_NODES, HIGH0, 408, 10, &MemoryState::node_count, &MemoryState::node_head},
    {"atoms", SEG_ATOMS, LOW0, 88, 46, &MemoryState::atom_count, &MemoryState::atom_head},
    {"latoms", SEG_LATOMS, LOW0, 291, 14, &MemoryState::latom_count, &MemoryState::latom_head},
    {"cblocks", SEG_CBLOCKS, LOW0, 10, 348, &MemoryState::cb_count, &MemoryState::cb_head},
};

Ref pop_of(int type) {
  switch (type) {
    case SEG_NODES: return popnode();
    case SEG_ATOMS: return popatom();
    case SEG_LATOMS: return poplatm();
    default: return POPCB();
  }
}

TEST(Cells, CarvingHandsOutCellsFromTheTopOfTheSegmentDown) {
  for (const CarveCase& c : CARVE) {
    SCOPED_TRACE(c.name);
    boot_storage();
    ASSERT_EQ(GETCHUNK(c.type), 1);
    EXPECT_EQ(SD.mem.*c.count, c.cells);
    Ref top = c.base + uint32_t(c.cells - 1) * c.stride;
    EXPECT_EQ(SD.mem.*c.head, top);
    EXPECT_EQ(pop_of(c.type), top);
    EXPECT_EQ(pop_of(c.type), top - c.stride);
    EXPECT_EQ(SD.mem.*c.count, c.cells - 2);
    // The bottom cell ends the list.
    Ref last = c.base;
    Ref link = c.type == SEG_NODES ? cdr(last)
               : c.type == SEG_ATOMS ? atom::parent(last)
               : c.type == SEG_LATOMS ? latom::dynamic(last)
                                      : freecb::link(last);
    EXPECT_EQ(link, NULLREF);
    EXPECT_EQ(screen(), "");
  }
}

TEST(Cells, TakenCellsAreInitialisedAsEachKindRequires) {
  boot_storage();
  ASSERT_EQ(GETCHUNK(SEG_NODES), 1);
  Ref n = popnode();
  EXPECT_EQ(tagword(n), taken(TAG_NODE));
  EXPECT_EQ(car(n), NIL);
  EXPECT_EQ(cdr(n), NIL);

  Ref a = popatom();
  EXPECT_EQ(tagword(a), taken(TAG_SYMBOL));
  EXPECT_EQ(atom::variant(a), 0);
  EXPECT_EQ(atom::value(a), UNBOUND);
  EXPECT_EQ(atom::parent(a), NIL);
  EXPECT_EQ(atom::mode(a), 0);
  EXPECT_EQ(atom::function(a), NIL);  // as pushatom left it
  EXPECT_EQ(atom::dcb(a), NULLREF);

  Ref l = poplatm();
  EXPECT_EQ(tagword(l), taken(TAG_SYMBOL));
  EXPECT_EQ(rd16(l, latom::VARIANT), 1);
  EXPECT_EQ(sym_value(l), UNBOUND);
  EXPECT_EQ(latom::dynamic(l), NIL);
  EXPECT_EQ(latom::level(l), 0);

  Ref b = POPCB();
  EXPECT_EQ(tag(b), TAG_FREECB);
  EXPECT_EQ(freecb::link(b), NULLREF);
  EXPECT_EQ(integchk(b, 8), 1);

  Ref s = mkstream();
  EXPECT_EQ(tagword(s), TAG_STREAM);
  for (uint32_t i = 2; i < CB_SIZE; i++) ASSERT_EQ(rd8(s, i), 0) << i;
  EXPECT_EQ(screen(), "");
}

TEST(Cells, PushedCellsComeBackFirstWithBothBitsClear) {
  boot_storage();
  ASSERT_EQ(GETCHUNK(SEG_NODES), 1);
  Ref n = popnode();
  set_marked(n);
  set_car(n, T);
  pushnode(n);
  EXPECT_EQ(tagword(n), TAG_FREENODE);
  EXPECT_EQ(car(n), NIL);
  EXPECT_EQ(popnode(), n);

  Ref a = popatom();
  atom::set_plist(a, T);
  atom::set_dcb(a, T);
  pushatom(a);
  EXPECT_EQ(tagword(a), TAG_FREEATOM);
  EXPECT_EQ(atom::plist(a), NIL);
  EXPECT_EQ(atom::dcb(a), NULLREF);
  EXPECT_EQ(integchk(a, atom::SIZE), 1);
  EXPECT_EQ(popatom(), a);

  Ref l = poplatm();
  latom::set_level(l, 3);
  pushlatm(l);
  EXPECT_EQ(tagword(l), TAG_FREELATOM);
  EXPECT_EQ(sym_value(l), NIL);
  EXPECT_EQ(latom::level(l), 0);
  EXPECT_EQ(poplatm(), l);

  Ref b = mkstream();
  pushcb(b);
  EXPECT_EQ(tag(b), TAG_FREECB);
  EXPECT_EQ(POPCB(), b);
  EXPECT_EQ(screen(), "");
}

// The first popnode after the reset finds an empty list and collects.
struct FirstNodeCase {
  int free_segments;  // UNALLOC segments left before the first popnode
  int carved;         // NODES segments it ends up with
};

TEST(Cells, FirstPopnodeGrowsNodeSpaceOrCarvesOneSegment) {
  const FirstNodeCase cases[] = {{101, 33}, {17, 5}, {16, 1}, {3, 1}};
  for (const FirstNodeCase& c : cases) {
    SCOPED_TRACE(c.free_segments);
    boot_storage();
    ASSERT_EQ(SD.mem.nfree, 101);
    ASSERT_EQ(allocseg(SEG_CBLOCKS, 101 - c.free_segments), 101 - c.free_segments);
    Ref n = popnode();
    EXPECT_EQ(SD.mem.nodes_requests, c.carved);
    // The node is the highest cell of the last segment carved: with growth
    // it is the collector's integer cell, which the count already left out.
    int last = SD.mem.highfirst + c.carved - 1;
    EXPECT_EQ(seg_type(last), SEG_NODES);
    EXPECT_EQ(n, seg_base(last) + 407 * 10);
    EXPECT_EQ(tagword(n), taken(TAG_NODE));
    EXPECT_EQ(car(n), NIL);
    EXPECT_EQ(cdr(n), NIL);
    EXPECT_EQ(SD.mem.node_count, c.carved * 408 - 1);
    EXPECT_EQ(screen(), "");
  }
}

TEST(Cells, DamagedNodeListIsRepairedOrRebuilt) {
  // A free node whose car was overwritten is repaired and handed out.
  boot_storage();
  ASSERT_EQ(GETCHUNK(SEG_NODES), 1);
  Kept head(SD.mem.node_head);  // the repair's warning counts as a move
  set_car(head, T);
  EXPECT_EQ(popnode(), head);
  EXPECT_EQ(car(head), NIL);
  EXPECT_EQ(screen(), "***> POPNODE(): non-nil car of node on free-list\n");

  // The count says nodes are free, the head is gone: the list is rebuilt
  // by a collection and a real node comes out.
  SD.mem.node_head = NULLREF;
  Ref n = popnode();
  EXPECT_EQ(screen(), "***> POPNODE(): node free-list ptr bashed.\n");
  EXPECT_EQ(tagword(n), taken(TAG_NODE));
  EXPECT_NE(n, head);
  EXPECT_GT(SD.mem.node_count, 0);

  // No count but a head: reported, then a collection.
  int32_t before = SD.mem.node_count;
  SD.mem.node_count = 0;
  n = popnode();
  EXPECT_EQ(screen(), "***> popnode(): s-expression free-list bashed.\n");
  EXPECT_EQ(tag(n), TAG_NODE);
  EXPECT_EQ(SD.mem.node_count, before - 1);
}

TEST(Cells, DamagedAtomAndBlockListsAreReportedAndRecovered) {
  boot_storage();
  ASSERT_EQ(GETCHUNK(SEG_ATOMS), 1);
  Kept a(SD.mem.atom_head);  // the repair's warning counts as a move
  wr16(a, atom::MODE, 7);  // checksum no longer matches
  EXPECT_EQ(popatom(), a);
  EXPECT_EQ(atom::mode(a), 0);
  EXPECT_EQ(screen(), "***> POPATOM(): dynamic atom free-list corrupted.\n");

  SD.mem.atom_head = NULLREF;
  Ref b = popatom();
  EXPECT_EQ(screen(), "***> POPATOM(): dynamic atom free-list bashed.\n");
  EXPECT_EQ(tag(b), TAG_SYMBOL);
  EXPECT_EQ(SD.mem.atoms_requests, 2);  // a new segment was carved

  ASSERT_EQ(GETCHUNK(SEG_LATOMS), 1);
  set_tag(SD.mem.latom_head, TAG_NODE);
  EXPECT_EQ(tag(poplatm()), TAG_SYMBOL);
  EXPECT_EQ(screen(), "***> POPLATOM(): free-list corrupted.\n");

  ASSERT_EQ(GETCHUNK(SEG_CBLOCKS), 1);
  wr16(SD.mem.cb_head, 6, 0x1234);
  Ref c = POPCB();
  EXPECT_EQ(screen(), "***> POPCB(): free cb list probably damaged.\n");
  EXPECT_EQ(integchk(c, 8), 1);
  SD.mem.cb_head = NULLREF;
  EXPECT_EQ(tag(POPCB()), TAG_FREECB);
  EXPECT_EQ(screen(), "***> POPCB(): free cb list probably damaged.\n");
}

TEST(Cells, PushatomReportsAStrayWriteIntoTheCommunicationArea) {
  boot_storage();
  ASSERT_EQ(GETCHUNK(SEG_ATOMS), 1);
  Ref a = popatom();
  wr8(comm::AREA, 16, uint8_t(rd8(comm::AREA, 16) + 1));
  pushatom(a);
  EXPECT_EQ(screen(),
            "memory error after setting tag in pushatom()\np = 14000fa2(hex)\n"
            "memory error before integset in pushatom()\np = 14000fa2(hex)\n"
            "memory error after integset in pushatom()\np = 14000fa2(hex)\n");
  EXPECT_EQ(SD.mem.atom_head, a);
}

TEST(Cells, CarvingAHunkSegmentWarnsAndCountsNothing) {
  boot_storage();
  EXPECT_EQ(GETCHUNK(SEG_HUNKS), 0);
  EXPECT_EQ(screen(), "***> GETCHUNK(): segment type error.\n");
  EXPECT_EQ(seg_type(100), SEG_HUNKS);
  EXPECT_EQ(integchk(segtable_ref(), segdesc::TABLE_BYTES), 1);
  EXPECT_EQ(GETCHUNK(SEG_CODE), 0);
  EXPECT_EQ(screen(), "***> palloc(): bad segment type arg.\n");
  // allocseg stops at the first failure.
  EXPECT_EQ(allocseg(SEG_HUNKS, 5), 0);
  EXPECT_EQ(SD.mem.hunks_requests, 2);
  screen();
  use_up_segments();
  ASSERT_EQ(SD.mem.nfree, 0);
  EXPECT_EQ(allocseg(SEG_NODES, 3), 0);
}

TEST(Cells, ConstructorsHoldTheirValues) {
  boot_storage();
  Ref i = mkinteger(-2147483647 - 1);
  EXPECT_EQ(tagword(i), taken(TAG_INTEGER));
  EXPECT_EQ(int_value(i), INT32_MIN);
  Ref f = mkfloat(-0.125);
  EXPECT_EQ(tagword(f), taken(TAG_FLOAT));
  EXPECT_EQ(float_value(f), -0.125);

  struct {
    int32_t n;
    uint32_t hunksize;
  } strings[] = {{0, 16}, {15, 16}, {16, 32}, {100, 112}, {5000, 5008}};
  for (auto& c : strings) {
    SCOPED_TRACE(c.n);
    // Leftover bytes in the hunk must not show through.
    Ref s = mkstring(c.n);
    EXPECT_EQ(tagword(s), taken(TAG_STRING));
    EXPECT_EQ(str::hunksize(s), c.hunksize);
    EXPECT_EQ(islegalh(str::text(s)), 1);
    for (int32_t k = 0; k < c.n; k++) ASSERT_EQ(str::chars(s)[k], 0) << k;
  }
  EXPECT_EQ(screen(), "");
}

// Programs that end: how they end and the last thing they print.
struct EndCase {
  const char* name;
  void (*body)();
  const char* message;
};

const EndCase ENDS[] = {
    {"no node space",
     [] {
       use_up_segments();
       popnode();
     },
     "***> popnode(): out of s-expression space.\n"},
    {"no atom space",
     [] {
       use_up_segments();
       popatom();
     },
     "***> popatom(): out of RAM.\n"},
    {"no lexical atom space",
     [] {
       use_up_segments();
       poplatm();
     },
     "***> poplatm(): out of memory.\n"},
    {"no control block space",
     [] {
       use_up_segments();
       POPCB();
     },
     "***> POPCB(): out of memory space.\n"},
    {"no hunk space even after a collection",
     [] {
       GETCHUNK(SEG_NODES);
       use_up_segments();
       mkstring(10);
     },
     "***> palloc2(): unable to allocate large enough hunk\n"
     "***> gethunk(): can't allocate big enuf hunk.\n"
     "***> mkstring(): out of string space.\n"},
    {"free node with a wrong tag",
     [] {
       GETCHUNK(SEG_NODES);
       set_tag(SD.mem.node_head, TAG_INTEGER);
       popnode();
     },
     "***> POPNODE(): free node list corrupted.\n"},
    {"lexical atom count without a list",
     [] {
       GETCHUNK(SEG_LATOMS);
       SD.mem.latom_head = NULLREF;
       poplatm();
     },
     "***> POPLATM(): free-list ptr bashed.\n"},
    {"segment table bashed",
     [] {
       wr16(segtable_ref(), 0, 9);
       GETCHUNK(SEG_NODES);
     },
     "***> GETCHUNK(): segment descriptor table bashed.\n"},
};

TEST(Cells, ExhaustionAndCorruptionEndTheProgramWithStatusOne) {
  for (const EndCase& c : ENDS) {
    SCOPED_TRACE(c.name);
    Outcome o = in_child([&] {
      boot_storage_uncaptured();
      c.body();
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.message);
  }
}

TEST(Cells, AllocBuiltinCarvesOnRequest) {
  lisp_boot();
  // ALLOC takes the low 16 bits of both arguments: 65539 is NODES.
  EXPECT_EQ(without_cr(lisp_eval("(ALLOC 65539 2)\n(ALLOC 5 0)\n(ALLOC 9 1)\n(ALLOC 7 2)\n")),
            "2 \n0 \n***> palloc(): bad segment type arg.\n0 \n"
            "***> GETCHUNK(): segment type error.\n0 \n");
  std::string out = lisp_eval("(ALLOC 'NODES 1)\n");
  EXPECT_NE(out.find("***> ALLOC: 1st argument must be an integer\n"), std::string::npos) << out;
  out = lisp_eval("(ALLOC 3 \"2\")\n");
  EXPECT_NE(out.find("***> ALLOC: 2nd argument must be an integer\n"), std::string::npos) << out;
}

}  // namespace

namespace {

// A warning hook evaluates Lisp, so it allocates and collects while the
// allocator reports a damaged list: by then the list must be consistent and
// the cell being handed out taken.
// The nodes handed out, in host roots: the warning hook runs between them.
struct HookRun {
  RefWord node[3];
  bool consistent[3];
};

// The free list holds exactly node_count free nodes, none of them handed out.
bool node_list_sound(const HookRun& r, int upto) {
  int32_t length = 0;
  for (Ref c = SD.mem.node_head; c != NULLREF; c = cdr(c), length++) {
    if (tag(c) != TAG_FREENODE || length > SD.mem.node_count) return false;
    for (int i = 0; i <= upto; i++)
      if (c == r.node[i]) return false;
  }
  return length == SD.mem.node_count;
}

TEST(Cells, WarningHookMayCollectWhileANodeListIsRepaired) {
  lisp_boot();
  lisp_eval("(PUTD 'WH '(LAMBDA (M) (GC) (GC) M))\n(STATUS 7 'WH)\n");
  HookRun run{};
  for (RefWord& n : run.node) add_host_root(&n);
  lisp_call(
      [](void* p) {
        HookRun& r = *static_cast<HookRun*>(p);
        set_car(SD.mem.node_head, T);  // a free node with a stray car
        r.node[0] = popnode();
        r.consistent[0] = node_list_sound(r, 0);
        SD.mem.node_head = NULLREF;  // a count without a list
        r.node[1] = popnode();
        r.consistent[1] = node_list_sound(r, 1);
        SD.mem.node_count = 0;  // a list without a count
        r.node[2] = popnode();
        r.consistent[2] = node_list_sound(r, 2);
      },
      &run);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(run.consistent[i]);
    EXPECT_EQ(tag(run.node[i]), TAG_NODE);
    EXPECT_TRUE(is_active(run.node[i]));
    EXPECT_EQ(car(run.node[i]), NIL);
  }
  for (RefWord& n : run.node) remove_host_root(&n);
}

}  // namespace
