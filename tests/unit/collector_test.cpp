// The collector: its roots, what MARK follows, survival and reclaiming,
// the growth rule, the result cell, damaged memory, very deep and very long
// structures, a long run with a small live set and running out of nodes.
#include <vector>

#include "memtest.h"
#include "support/kept.h"
#include "support/lisp.h"

namespace {

// The highest node of node space, taken and at once deactivated: the next
// collection frees it last, so that its result cell lands there and not on
// a cell a test watches.
Ref spare_top_node() {
  Ref n = popnode();
  clear_active(n);
  return n;
}

// A small structure no root reaches: (n) with n a fresh integer, both
// cells deactivated.
Ref loose_list(int32_t n) {
  Ref i = mkinteger(n);
  Ref l = make_list({i});
  clear_active(i);
  clear_active(l);
  return l;
}

bool intact(Ref l, int32_t n) {
  return tag(l) == TAG_NODE && tag(car(l)) == TAG_INTEGER && int_value(car(l)) == n &&
         cdr(l) == NIL;
}

struct RootCase {
  const char* name;
  void (*place)(Ref x);
};

const RootCase ROOTS[] = {
    {"environment frame object", [](Ref x) { PUSHFRAME(frame::EVAL, x, nullptr); }},
    {"environment frame label",
     [](Ref x) { frame::set_label(PUSHFRAME(frame::CATCH, NIL, nullptr), x); }},
    {"argument stack", [](Ref x) { argpush(x); }},
    {"value carried by THROW", [](Ref x) { SD.ev.throwval = x; }},
    {"value carried by RETURN or GO", [](Ref x) { SD.ev.transval = x; }},
    {"system variable", [](Ref x) { SD.sys.status[ST_PRINT_HOOK] = x; }},
    {"current directory", [](Ref x) { SD.sym.curdir = x; }},
    {"keyword table", [](Ref x) { SD.sym.keywords[73] = x; }},
    {"multiple values",
     [](Ref x) {
       SD.ev.mv[1] = x;
       SD.ev.mvcount = 2;
     }},
    {"reader's lexical levels",
     [](Ref x) {
       SD.sym.lexlevel = 2;
       SD.rd.lextable[2] = x;
     }},
    {"active cell", [](Ref x) { make_list({x}); }},
};

TEST(Collector, EveryRootKeepsItsStructureAlive) {
  for (const RootCase& c : ROOTS) {
    SCOPED_TRACE(c.name);
    boot_storage();
    Ref spare = spare_top_node();
    Ref kept = loose_list(7), lost = loose_list(8), lost_int = car(lost);
    c.place(kept);
    Ref r = gc();
    EXPECT_TRUE(intact(kept, 7));
    EXPECT_EQ(tag(lost), TAG_FREENODE);
    EXPECT_EQ(tag(lost_int), TAG_FREENODE);
    EXPECT_EQ(r, spare);
    EXPECT_EQ(tag(r), TAG_INTEGER);
    EXPECT_EQ(screen(), "");
  }
}

// Fields of a dynamic atom the collector follows, and dcb, which it does not.
TEST(Collector, MarkFollowsEverySymbolField) {
  const struct {
    uint32_t off;
    bool followed;
  } fields[] = {{atom::VALUE, true},    {atom::FUNCTION, true}, {atom::KIND, true},
                {atom::PLIST, true},    {atom::PNAME, true},    {atom::LEXICALS, true},
                {atom::DIRS, true},     {atom::PARENT, true},   {atom::DCB, false}};
  for (auto& f : fields) {
    SCOPED_TRACE(f.off);
    boot_storage();
    Ref a = popatom();
    Ref x = loose_list(f.off);
    wr32(a, f.off, x);
    gc();
    EXPECT_EQ(intact(x, int32_t(f.off)), f.followed);
    EXPECT_EQ(screen(), "");
  }
  // A lexical atom: its value and the dynamic atom it stands for.
  boot_storage();
  Ref l = poplatm(), d = popatom();
  Ref v = loose_list(1);
  set_sym_value(l, v);
  latom::set_dynamic(l, d);
  clear_active(d);
  gc();
  EXPECT_TRUE(intact(v, 1));
  EXPECT_EQ(tag(d), TAG_SYMBOL);
}

// Every kind of cell MARK meets, in every place it meets it (a root, a
// node's car, a node's cdr, a symbol's field), is kept with what it
// reaches; once nothing reaches it, the next collection frees it.
TEST(Collector, EveryKindOfCellIsMarkedWhereverItIsMet) {
  struct Kind {
    const char* name;
    Ref (*make)();  // deactivated; a container holds (7)
    bool (*kept)(Ref x);
  };
  static const Kind kinds[] = {
      {"node", [] { return loose_list(7); }, [](Ref x) { return intact(x, 7); }},
      {"hanger node",
       [] {
         Ref l = loose_list(7);
         set_tag(l, TAG_HANGER);
         return l;
       },
       [](Ref x) { return tag(x) == TAG_HANGER && tag(car(x)) == TAG_INTEGER && int_value(car(x)) == 7; }},
      {"integer",
       [] {
         Ref i = mkinteger(7);
         clear_active(i);
         return i;
       },
       [](Ref x) { return tag(x) == TAG_INTEGER && int_value(x) == 7; }},
      {"string",
       [] {
         Ref t = mkstring(3);
         clear_active(t);
         return t;
       },
       [](Ref x) { return tag(x) == TAG_STRING && str::text(x) != NULLREF; }},
      {"dynamic atom",
       [] {
         Ref a = popatom();
         atom::set_value(a, loose_list(7));
         clear_active(a);
         return a;
       },
       [](Ref x) { return tag(x) == TAG_SYMBOL && intact(atom::value(x), 7); }},
      {"lexical atom",
       [] {
         Ref l = poplatm();
         set_sym_value(l, loose_list(7));
         clear_active(l);
         return l;
       },
       [](Ref x) { return tag(x) == TAG_SYMBOL && intact(sym_value(x), 7); }},
  };
  struct Place {
    const char* name;
    Ref (*hold)(Ref x);  // an active cell holding x, or x itself made active
  };
  static const Place places[] = {
      {"root",
       [](Ref x) {
         set_active(x);
         return x;
       }},
      {"car of a node", [](Ref x) { return make_list({x}); }},
      {"cdr of a node",
       [](Ref x) {
         Ref n = make_list({NIL});
         set_cdr(n, x);
         return n;
       }},
      {"plist of a symbol",
       [](Ref x) {
         Ref a = popatom();
         atom::set_plist(a, x);
         return a;
       }},
  };
  for (const Kind& k : kinds)
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(k.name) + " as " + p.name);
      boot_storage();
      spare_top_node();
      // Each collection's result cell, deactivated, lands on the spare.
      auto collect = [] {
        Ref r = gc();
        if (r != NIL) clear_active(r);
      };
      Ref x = k.make();
      Ref holder = p.hold(x);
      collect();
      collect();  // the marks of the first are cleared and made again
      EXPECT_TRUE(k.kept(x));
      clear_active(holder);
      collect();
      EXPECT_GE(tag(x), TAG_FREENODE);
      EXPECT_LE(tag(x), TAG_FREELATOM);
      EXPECT_EQ(screen(), "");
    }
}

// A reference may name a cell above 1 MB (segment 0xFFFF, a large
// offset): marking follows it there.
TEST(Collector, CellsAboveOneMegabyteAreFollowed) {
  boot_storage();
  const Ref high = mkref(0xFFFF, 0x8000);  // linear 0x107FF0
  // A lexical atom laid out there by hand, its value a loose list.
  Ref v = loose_list(5);
  wr16(high, 0, TAG_SYMBOL);
  wr16(high, latom::VARIANT, 1);
  set_sym_value(high, v);
  latom::set_dynamic(high, NIL);
  make_list({high});
  gc();
  EXPECT_TRUE(intact(v, 5));
  EXPECT_TRUE(is_marked(high));
  EXPECT_EQ(screen(), "");
}

TEST(Collector, ActiveCellsSurviveUntilDeactivatedThenAreReclaimed) {
  struct {
    const char* name;
    Ref (*make)();
    uint8_t freetag;
  } kinds[] = {
      {"node", [] { return popnode(); }, TAG_FREENODE},
      {"integer", [] { return mkinteger(5); }, TAG_FREENODE},
      {"float", [] { return mkfloat(2.5); }, TAG_FREENODE},
      {"string", [] { return mkstring(40); }, TAG_FREENODE},
      {"dynamic atom", [] { return popatom(); }, TAG_FREEATOM},
      {"lexical atom", [] { return poplatm(); }, TAG_FREELATOM},
  };
  for (auto& k : kinds) {
    SCOPED_TRACE(k.name);
    boot_storage();
    spare_top_node();
    Ref x = k.make();
    uint16_t before = tagword(x);
    clear_active(gc());
    EXPECT_EQ(tagword(x), before | MARKED_BIT);
    clear_active(x);
    gc();
    EXPECT_EQ(tagword(x), k.freetag);
    EXPECT_EQ(screen(), "");
  }
  // An active node at each of the eight places of a turn of eight cells
  // of node space (the collector looks for active cells a turn at a time),
  // the only root of the structure it holds.
  auto place_in_turn = [](Ref n) {
    for (int i = 0; i < SD.mem.nsegs; i++) {
      const uint32_t at = linear(seg_base(i));
      if (seg_type(i) == SEG_NODES && linear(n) >= at && linear(n) < at + NODES_PER_SEG * NODE_SIZE)
        return int((linear(n) - at) / NODE_SIZE % 8);
    }
    return -1;
  };
  for (int place = 0; place < 8; place++) {
    SCOPED_TRACE(place);
    boot_storage();
    spare_top_node();
    Ref holder = NULLREF;
    while (holder == NULLREF) {
      Ref n = popnode();
      if (place_in_turn(n) == place) holder = n;
      else clear_active(n);
    }
    Ref x = loose_list(7);
    set_car(holder, x);
    clear_active(gc());
    clear_active(gc());
    EXPECT_TRUE(intact(x, 7));
    clear_active(holder);
    gc();
    EXPECT_EQ(tagword(x), TAG_FREENODE);
  }
}

TEST(Collector, DeadStringsGiveTheirHunksBackInTheSameCollection) {
  boot_storage();
  Ref small = mkstring(5), big = mkstring(40), kept = mkstring(40);
  Ref small_text = str::text(small), big_text = str::text(big);
  clear_active(small);
  clear_active(big);
  int32_t small_before = SD.mem.small_count;
  gc();
  EXPECT_EQ(SD.mem.small_count, small_before + 1);
  EXPECT_EQ(SD.mem.small_head, small_text);
  bool found = false;
  for (Ref h = SD.mem.big_head; h != NULLREF; h = hunk::link(h))
    if (h == big_text) found = hunk::length(h) == 48;
  EXPECT_TRUE(found);
  EXPECT_EQ(tag(kept), TAG_STRING);
  EXPECT_EQ(islegalh(str::text(kept)), 1);
  // The next string of that size reuses the returned hunk.
  EXPECT_EQ(str::text(mkstring(3)), small_text);
}

// Node space grows only after a collection that leaves at most 2000 free
// nodes, and only while more than 16 segments are free.
TEST(Collector, GrowthRule) {
  struct {
    int nodesegs;  // NODES segments carved before the collection
    int live;      // active nodes during it
    int carved;    // NODES segments carved by the collection
  } cases[] = {
      {5, 40, 31},   // exactly 2000 free: (96 - 2) / 3
      {5, 39, 0},    // 2001 free
      {5, 2040, 31}, // nothing free
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.live);
    boot_storage();
    ASSERT_EQ(allocseg(SEG_NODES, c.nodesegs), c.nodesegs);
    for (int i = 0; i < c.live; i++) popnode();
    int before = SD.mem.nodes_requests;
    int16_t nfree = SD.mem.nfree;
    Ref r = gc();
    EXPECT_EQ(SD.mem.nodes_requests - before, c.carved);
    EXPECT_EQ(SD.mem.nfree, nfree - c.carved);
    // The result is the count after growth, taken before its own cell.
    int32_t expect = (c.nodesegs + c.carved) * 408 - c.live;
    EXPECT_EQ(int_value(r), expect);
    EXPECT_EQ(SD.mem.node_count, expect - 1);
  }
  // With 16 free segments a poor collection does not grow.
  boot_storage();
  ASSERT_EQ(allocseg(SEG_CBLOCKS, 84), 84);
  ASSERT_EQ(allocseg(SEG_NODES, 1), 1);
  for (int i = 0; i < 408; i++) popnode();
  EXPECT_EQ(gc(), NIL);
  EXPECT_EQ(SD.mem.nodes_requests, 1);
}

TEST(Collector, GcBuiltinAndBell) {
  boot_storage();
  SD.sys.status[ST_GC_BELL] = T;
  Ref r = gc();
  EXPECT_EQ(screen(), "\a");
  EXPECT_EQ(int_value(r), 33 * 408);

  // GC's value is the free count it left; the loader reads on after it.
  lisp_boot();
  std::string out = without_cr(lisp_eval("(GC)\n"));
  int32_t count = SD.mem.node_count;
  long value = std::stol(out);
  EXPECT_EQ(out, std::to_string(value) + " \n");
  EXPECT_GT(value, count);
  EXPECT_LT(value, count + 50);
}

// Structure deeper than the mark stack, long lists and circles.
TEST(Collector, DeepLongAndCircularStructuresAreMarkedWhole) {
  boot_storage();
  // Depth 6000 in the car direction, every level with a list in its cdr:
  // ((((NIL 0) 1) ...) 5999)
  constexpr int DEPTH = 6000;
  Ref deep = NIL;
  for (int i = 0; i < DEPTH; i++) {
    Ref tail = make_list({mkinteger(i)});
    clear_active(car(tail));
    Ref n = popnode();
    set_car(n, deep);
    set_cdr(n, tail);
    clear_active(tail);
    if (deep != NIL) clear_active(deep);
    deep = n;
  }
  // A long list of 5000 one-element lists, closed into a circle.
  Ref first = make_list({mkinteger(-1)});
  clear_active(car(first));
  Ref last = first;
  for (int i = 0; i < 5000; i++) {
    Ref n = make_list({loose_list(i)});
    clear_active(n);
    set_cdr(last, n);
    last = n;
  }
  set_cdr(last, first);
  gc();
  gc();
  int depth = 0;
  for (Ref x = deep; x != NIL; x = car(x), depth++) {
    ASSERT_EQ(tag(x), TAG_NODE);
    ASSERT_TRUE(intact(cdr(x), DEPTH - 1 - depth)) << depth;
  }
  EXPECT_EQ(depth, DEPTH);
  int len = 0;
  for (Ref x = cdr(first); x != first; x = cdr(x), len++) ASSERT_TRUE(intact(car(x), len));
  EXPECT_EQ(len, 5000);
  // Every cell is live (the two results of gc among them) or free.
  int32_t live = 3 * DEPTH + 2 + 3 * 5000 + 2;
  EXPECT_EQ(SD.mem.node_count + live, SD.mem.nodes_requests * 408);
  EXPECT_EQ(screen(), "");
}

TEST(Collector, DamagedMemoryMetByMarkIsReported) {
  boot_storage();
  // A reserved symbol without its mark: warned about at each meeting.
  Ref lexpr = ressym(RS_LEXPR);
  clear_marked(lexpr);
  make_list({lexpr});
  gc();
  EXPECT_EQ(screen(), "***> MARK():  found unmarked system atom.\n");
  set_marked(lexpr);
  // A directory whose dcb link is broken, and a sound one.
  Ref dir = popatom();
  atom::set_kind(dir, ressym(RS_DEXPR));
  atom::set_dcb(dir, mkinteger(1));
  gc();
  EXPECT_EQ(screen(), "***> MARK: broken dcb link.\n");
  Ref block = POPCB();
  set_tag(block, TAG_DCB);
  atom::set_dcb(dir, block);
  gc();
  EXPECT_EQ(screen(), "");

  struct {
    const char* name;
    void (*damage)(Ref n);
    const char* message;
  } fatal_cases[] = {
      {"free node reached", [](Ref n) { pushnode(car(n)); },
       "***> MARK(): free atom or node list corrupted.\n"},
      {"unassigned tag", [](Ref n) { set_tag(car(n), TAG_UNASSIGNED); },
       "***> MARK(): found illegal tag value.\n"},
      {"stream as a list element", [](Ref n) { set_tag(car(n), TAG_STREAM); },
       "***> MARK(): found illegal tag value.\n"},
      {"no room between argument stack and frames",
       [](Ref) {
         std::memset(P(SD.ev.argbase), 0, STACK_BYTES);
         SD.ev.argtop = mkref(SS_PARA, uint16_t(STACK_BYTES - STACK_MARGIN / 8));
       },
       "***> MARK(): out of stack space.\n"},
  };
  for (auto& c : fatal_cases) {
    SCOPED_TRACE(c.name);
    Outcome o = in_child([&] {
      boot_storage_uncaptured();
      Ref n = make_list({mkinteger(3)});
      clear_active(car(n));
      c.damage(n);
      gc();
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.message);
  }
}

// NIL without its mark, as damaged memory may leave it: the mark loop
// passes a marked NIL over by its value alone, an unmarked one is warned
// about at every meeting however it is reached (a root slot, a car, a cdr,
// a symbol's fields), as any reserved symbol is.
TEST(Collector, AnUnmarkedNilIsWarnedAboutAtEveryMeeting) {
  boot_storage();
  // Kept: the warnings given after the collection may run a hook.
  Kept a(popatom());
  atom::set_plist(a, make_list({NIL, mkinteger(2)}));
  make_list({make_list({NIL}), NIL, a});
  Kept l(poplatm());
  latom::set_dynamic(l, a);
  gc();
  EXPECT_EQ(screen(), "");
  clear_marked(NIL);
  gc();
  // The meetings: root slots holding NIL, and the traced fields holding
  // NIL of every cell the collection left marked.
  int meetings = 0;
  visit_roots([](Ref slot, void* n) { *static_cast<int*>(n) += rd32(slot, 0) == NIL; }, &meetings, ROOTS_MARK);
  for (int i = 0; i < SD.mem.nsegs; i++) {
    const uint16_t type = seg_type(i);
    const Ref base = seg_base(i);
    auto count = [&](Ref c, std::initializer_list<uint32_t> fields) {
      if (!is_marked(c) || (type == SEG_NODES && !is_list_cell(c))) return;
      for (uint32_t off : fields) meetings += rd32(c, off) == NIL;
    };
    if (type == SEG_NODES)
      for (int k = 0; k < NODES_PER_SEG; k++) count(base + uint32_t(k) * NODE_SIZE, {node::CAR, node::CDR});
    if (type == SEG_ATOMS)
      for (int k = 0; k < ATOMS_PER_SEG; k++)
        count(base + uint32_t(k) * atom::SIZE, {atom::VALUE, atom::FUNCTION, atom::KIND, atom::PLIST, atom::PNAME,
                                               atom::PARENT, atom::LEXICALS, atom::DIRS});
    if (type == SEG_LATOMS)
      for (int k = 0; k < LATOMS_PER_SEG; k++) count(base + uint32_t(k) * latom::SIZE, {latom::VALUE, latom::DYNAMIC});
  }
  EXPECT_GT(meetings, 8);
  std::string warnings;
  for (int i = 0; i < meetings; i++) warnings += "***> MARK():  found unmarked system atom.\n";
  EXPECT_EQ(screen(), warnings);
  EXPECT_FALSE(is_marked(NIL));
  EXPECT_TRUE(is_marked(a));
  EXPECT_TRUE(is_marked(l));
}

TEST(Collector, DamagedCellsMetBySweepAreReportedAndFreed) {
  struct {
    const char* name;
    int type;
    void (*damage)(Ref cell);
    const char* message;
  } cases[] = {
      {"system tag in node space", SEG_NODES, [](Ref c) { set_tag(c, RS_QUOTE); },
       "***> SWEEP(): found system node in s-expr space.\n"},
      {"atom with a node tag", SEG_ATOMS, [](Ref c) { set_tag(c, TAG_NODE); },
       "***> SWEEP(): found atom with bad tag.\n"},
      {"atom with the lexical variant", SEG_ATOMS, [](Ref c) { atom::set_variant(c, 1); },
       "***> SWEEP(): found bad dynamic atom variant.\n"},
      {"lexical atom with a node tag", SEG_LATOMS, [](Ref c) { set_tag(c, TAG_NODE); },
       "***> SWEEP(): found lexical atom with bad tag.\n"},
      {"lexical atom with the dynamic variant", SEG_LATOMS,
       [](Ref c) { wr16(c, latom::VARIANT, 0); },
       "***> SWEEP(): found bad lexical atom variant.\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot_storage();
    ASSERT_EQ(allocseg(c.type, 1), 1);
    // The place, kept raw: a root would keep the cell from being swept.
    const uint32_t cell = seg_base(c.type == SEG_NODES ? SD.mem.highfirst : 0);
    c.damage(cell);
    screen();
    gc();
    EXPECT_EQ(screen(), c.message);
    EXPECT_FALSE(is_active(cell) || is_marked(cell));
    EXPECT_GE(tag(cell), TAG_FREENODE);
  }
}

// The sweep of node space, against its definition: every cell of every
// node segment in table and address order, each dead one pushed (tag word
// 34, car NIL, cdr the list so far), each live one left as it is. The first
// node segment holds turns of eight cells all dead, all live, all free
// already, and mixed, in runs, and is named by its paragraph or with a
// large offset word (the references of its cells then carry into the
// segment word as the sweep computes them).
TEST(Collector, SweepPushesEveryDeadCellInAddressOrderWhateverItsRuns) {
  // A turn's pattern: a letter a cell, D dead node, F free node, L live
  // (marked) node, A active integer, I dead integer, S dead string without
  // text, Y live cell with a system tag.
  const std::vector<const char*> mixed = {"DDDDDDDD", "FFFFFFFF", "LLLLLLLL", "DDDDDDDD", "DLDDDDDD", "DDDDDDDD",
                                          "IIIIIIII", "DDDDDDDA", "LLLLLLLL", "LLLLLLLD", "DDDDDDDD", "SDDDDDDD",
                                          "DDDDDDDD", "YLLLLLLL", "DDDDDDDD", "DFDFDFDF", "DDDDDDDD"};
  const std::vector<const char*> uniform = {"DDDDDDDD", "LLLLLLLL", "DDDDDDDD", "FFFFFFFF", "IIIIIIII"};
  for (uint16_t off : {0x0000, 0xF000, 0xF100})
  for (const auto* turns : {&mixed, &uniform}) {
    SCOPED_TRACE(testing::Message() << "offset " << off << (turns == &mixed ? ", mixed" : ", uniform"));
    boot_storage();
    spare_top_node();
    int first = -1;
    for (int i = 0; i < SD.mem.nsegs && first < 0; i++)
      if (seg_type(i) == SEG_NODES) first = i;
    ASSERT_GE(first, 0);
    const uint32_t at = linear(seg_base(first));
    wr32(segdesc_ref(first), segdesc::BASE, mkref(uint16_t((at - off) >> 4), off));
    const int n = int(turns->size());
    uint8_t* cells = host_ptr(P(seg_base(first)));
    for (int k = 0; k < NODES_PER_SEG; k++) {
      const char what = (*turns)[(k / 8) % n][k % 8];
      uint8_t* c = cells + k * NODE_SIZE;
      const int w = what == 'D' ? int(TAG_NODE) : what == 'F' ? int(TAG_FREENODE)
                  : what == 'L' ? TAG_NODE | int(MARKED_BIT) : what == 'A' ? TAG_INTEGER | int(ACTIVE_BIT)
                  : what == 'I' ? int(TAG_INTEGER) : what == 'S' ? int(TAG_STRING) : 5 | int(MARKED_BIT);
      const uint16_t tagword = uint16_t(w);
      std::memcpy(c, &tagword, 2);
      const uint32_t a = what == 'S' ? 0u : 0x1000u * uint32_t(k) + 7, d = 0xABCD0000u + uint32_t(k);
      std::memcpy(c + node::CAR, &a, 4);
      std::memcpy(c + node::CDR, &d, 4);
    }
    // What the sweep must leave: each node segment as pushing its dead cells
    // one by one leaves it.
    std::vector<std::vector<uint8_t>> expect;
    uint32_t head = NULLREF;
    int32_t count = 0;
    int system = 0;
    for (int i = 0; i < SD.mem.nsegs; i++) {
      if (seg_type(i) != SEG_NODES) continue;
      const uint32_t base = seg_base(i);
      const uint8_t* seg = host_ptr(P(base));
      expect.emplace_back(seg, seg + NODES_PER_SEG * NODE_SIZE);
      for (int k = 0; k < NODES_PER_SEG; k++) {
        uint8_t* c = expect.back().data() + k * NODE_SIZE;
        if ((c[0] & TAG_MASK) < TAG_SYMBOL) system++;
        if (c[0] & (ACTIVE_BIT | MARKED_BIT)) continue;
        const uint16_t w = TAG_FREENODE;
        const uint32_t nil = NIL;
        std::memcpy(c, &w, 2);
        std::memcpy(c + node::CAR, &nil, 4);
        std::memcpy(c + node::CDR, &head, 4);
        head = base + uint32_t(k) * NODE_SIZE;
        count++;
      }
    }
    SD.mem.held_sysnode = 0;
    SWEEP();
    EXPECT_EQ(uint32_t(SD.mem.node_head), head);
    EXPECT_EQ(SD.mem.node_count, count);
    EXPECT_EQ(SD.mem.held_sysnode, system);
    size_t e = 0;
    for (int i = 0; i < SD.mem.nsegs; i++) {
      if (seg_type(i) != SEG_NODES) continue;
      const uint8_t* seg = host_ptr(P(seg_base(i)));
      EXPECT_TRUE(std::equal(expect[e].begin(), expect[e].end(), seg)) << "segment " << i;
      e++;
    }
    SD.mem.held_sysnode = 0;
  }
}

// The sweep pushes every free atom again; each push checks the memory
// sentinel three times. With the sentinel broken, each push reports it
// three times, naming the atom; intact, nothing is printed. The atoms come
// out the same either way.
TEST(Collector, BrokenSentinelIsReportedByEveryAtomTheSweepPushes) {
  boot_storage();
  ASSERT_EQ(allocseg(SEG_ATOMS, 1), 1);
  auto atom_space = [] {
    std::string bytes;
    for (int i = 0; i < SD.mem.nsegs; i++)
      if (seg_type(i) == SEG_ATOMS) bytes.append(reinterpret_cast<const char*>(host_ptr(P(seg_base(i)))), 4096);
    return bytes;
  };
  screen();
  gc();
  EXPECT_EQ(screen(), "");
  const std::string sound = atom_space();
  const int32_t pushed = SD.mem.atom_count;
  ASSERT_GT(pushed, ATOMS_PER_SEG - 1);

  const uint16_t sum = rd16(comm::AREA, comm::CHECKSUM);
  wr16(comm::AREA, comm::CHECKSUM, uint16_t(sum ^ 1));
  gc();
  const std::string out = screen();
  wr16(comm::AREA, comm::CHECKSUM, sum);
  auto count = [&out](const std::string& text) {
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(count("memory error after setting tag in pushatom()\np = "), pushed);
  EXPECT_EQ(count("memory error before integset in pushatom()\np = "), pushed);
  EXPECT_EQ(count("memory error after integset in pushatom()\np = "), pushed);
  EXPECT_EQ(count("(hex)\n"), 3 * pushed);
  // The head of the list, the last atom pushed, is named last.
  char last[40];
  snprintf(last, sizeof last, "p = %lx(hex)\n", (unsigned long)uint32_t(SD.mem.atom_head));
  EXPECT_EQ(out.substr(out.size() - strlen(last)), last);
  EXPECT_EQ(SD.mem.atom_count, pushed);
  EXPECT_TRUE(atom_space() == sound);
}

// An atom already free is pushed again by the sweep; one that differs from
// the free picture in any byte pushatom writes comes out in the picture all
// the same, its checksum right and its parent the atom pushed before it.
TEST(Collector, AFreeAtomPushedAgainIsLeftAsPushatomLeavesIt) {
  struct Stray {
    uint32_t off;
    uint8_t byte;
  } strays[] = {{0, TAG_FREEATOM ^ TAG_SYMBOL}, {1, 0x01}, {2, 0x02}, {3, 0x80}, {4, 0x01}, {9, 0x10}, {14, 0x01},
                {19, 0x01}, {24, 0x01}, {31, 0x01}, {32, 0x01}, {33, 0x80}, {38, 0x01}, {39, 0x01},
                {40, 0x01}, {43, 0x01}};
  for (const Stray& c : strays) {
    SCOPED_TRACE(c.off);
    boot_storage();
    ASSERT_EQ(allocseg(SEG_ATOMS, 1), 1);
    gc();
    Ref seg = NULLREF;
    for (int i = 0; i < SD.mem.nsegs; i++)
      if (seg_type(i) == SEG_ATOMS) seg = seg_base(i);
    const Ref x = seg + 5 * atom::SIZE, before = seg + 4 * atom::SIZE;
    ASSERT_EQ(rd16(x, 0), TAG_FREEATOM);
    wr8(x, c.off, uint8_t(rd8(x, c.off) ^ c.byte));
    gc();
    EXPECT_EQ(screen(), "");
    EXPECT_EQ(rd16(x, 0), TAG_FREEATOM);
    EXPECT_EQ(atom::variant(x), 0);
    for (uint32_t off = atom::VALUE; off <= atom::DIRS; off += 4) EXPECT_EQ(rd32(x, off), NIL) << off;
    EXPECT_EQ(atom::mode(x), 0);
    EXPECT_EQ(atom::lexdepth(x), 0);
    EXPECT_EQ(atom::dcb(x), NULLREF);
    EXPECT_EQ(atom::parent(x), before);
    EXPECT_EQ(integchk(x, atom::SIZE), 1);
  }
}

// Millions of cells through a small live set: every live object intact,
// node space no larger than the first growth gives, the counts adding up.
TEST(Collector, LongRunWithASmallLiveSet) {
  boot_storage();
  constexpr int SLOTS = 300;
  struct Slot {
    Ref obj = NULLREF;
    int kind = 0;
    int32_t v = 0;
  };
  std::vector<Slot> slots(SLOTS);
  auto cells_of = [](const Slot& s) { return s.kind == 2 ? 6 : 1; };
  auto make = [](Slot& s, int kind, int32_t v) {
    s.kind = kind;
    s.v = v;
    if (kind == 0) {
      s.obj = mkinteger(v);
    } else if (kind == 1) {
      int n = v % 97;
      s.obj = mkstring(n);
      for (int k = 0; k < n; k++) str::chars(s.obj)[k] = char('a' + (v + k) % 26);
      str::chars(s.obj)[n] = 0;
    } else {
      Ref a = mkinteger(v), b = mkinteger(v + 1), c = mkinteger(v + 2);
      s.obj = make_list({a, b, c});
      clear_active(a);
      clear_active(b);
      clear_active(c);
    }
  };
  auto check = [](const Slot& s) {
    if (s.kind == 0) return tag(s.obj) == TAG_INTEGER && int_value(s.obj) == s.v;
    if (s.kind == 1) {
      int n = s.v % 97;
      if (tag(s.obj) != TAG_STRING || str::chars(s.obj)[n] != 0) return false;
      for (int k = 0; k < n; k++)
        if (str::chars(s.obj)[k] != char('a' + (s.v + k) % 26)) return false;
      return true;
    }
    Ref l = s.obj;
    for (int k = 0; k < 3; k++, l = cdr(l))
      if (tag(l) != TAG_NODE || int_value(car(l)) != s.v + k) return false;
    return l == NIL;
  };

  long cells = 0;
  int32_t v = 0;
  for (int i = 0; i < SLOTS; i++) make(slots[i], i % 3, v++);
  // Two halves: hunk space reaches its working size in the first and does
  // not grow in the second.
  int hunksegs = 0;
  for (long round = 0; cells < 3000000; round++) {
    Slot& s = slots[round % SLOTS];
    clear_active(s.obj);
    make(s, int((round * 7) % 3), v++);
    cells += cells_of(s);
    if (round % 50000 == 0) {
      for (const Slot& t : slots) ASSERT_TRUE(check(t)) << round;
    }
    if (cells >= 1500000 && hunksegs == 0) hunksegs = SD.mem.hunks_requests;
  }
  Ref r = gc();
  for (const Slot& t : slots) ASSERT_TRUE(check(t));
  EXPECT_EQ(SD.mem.nodes_requests, 33);
  long live = 1;  // the collector's result
  for (const Slot& t : slots) live += cells_of(t);
  EXPECT_EQ(SD.mem.node_count + live, 33L * 408);
  EXPECT_EQ(int_value(r), SD.mem.node_count + 1);
  // Hunk space: free hunks and live texts make up the hunk segments.
  long bytes = 16L * SD.mem.small_count;
  for (Ref h = SD.mem.big_head; h != NULLREF; h = hunk::link(h)) bytes += hunk::length(h);
  for (const Slot& t : slots)
    if (t.kind == 1) bytes += str::hunksize(t.obj);
  EXPECT_EQ(bytes, 4096L * SD.mem.hunks_requests);
  EXPECT_EQ(SD.mem.hunks_requests, hunksegs);
  EXPECT_EQ(screen(), "");
}

// Strings alone fill hunk space long before node space runs out: the dead
// ones are collected then, instead of the program giving up.
TEST(Collector, HunkSpaceFullOfDeadStringsIsCollected) {
  boot_storage();
  Ref live[8] = {};
  for (int i = 0; i < 200000; i++) {
    Ref& s = live[i % 8];
    if (s != NULLREF) {
      ASSERT_EQ(str::chars(s)[0], char('A' + (i - 8) % 26));
      clear_active(s);
    }
    s = mkstring(60 + i % 40);
    str::chars(s)[0] = char('A' + i % 26);
  }
  // Hunk space did fill: all that is left is the low area and the one high
  // segment palloc2 never gives.
  EXPECT_EQ(SD.mem.nfree, 3 + 1);
  EXPECT_EQ(screen(), "");
}

TEST(Collector, FillingNodeSpaceEndsWithOutOfSpace) {
  Outcome o = in_child([] {
    boot_storage_uncaptured();
    // Every node stays active, so nothing is ever reclaimed.
    Ref l = NIL;
    for (;;) {
      Ref n = popnode();
      set_cdr(n, l);
      l = n;
    }
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "***> popnode(): out of s-expression space.\n");
}

}  // namespace

namespace {

// A warning hook that collects, called for damage met inside a collection:
// it runs once that collection is over, so the free list stays whole.
TEST(Collector, WarningHookRunsAfterTheCollectionThatFoundTheDamage) {
  lisp_boot();
  lisp_eval("(PUTD 'WH '(LAMBDA (M) (GC) M))\n(STATUS 7 'WH)\n");
  int32_t length = -1;
  lisp_call(
      [](void* p) {
        // A system tag in node space; the sweep repairs it, so the hook's
        // own collection does not meet it again.
        set_tag(cdr(SD.mem.node_head), RS_QUOTE);
        gc();
        int32_t& n = *static_cast<int32_t*>(p);
        n = 0;
        for (Ref c = SD.mem.node_head; c != NULLREF && n <= SD.mem.node_count; c = cdr(c)) n++;
      },
      &length);
  EXPECT_EQ(length, SD.mem.node_count);
}

}  // namespace
