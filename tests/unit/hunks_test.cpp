// The hunk allocator (rounding, the small and big lists, first fit and the
// split rule, merging into the predecessor, hunks over several segments,
// damaged headers) and the three memory reports.
#include <algorithm>
#include <utility>
#include <vector>

#include "memtest.h"
#include "support/kept.h"
#include "support/lisp.h"

namespace {

// Default machine: the top HUNKS segment is the last high segment (index
// 100, paragraph 9E8A), the one below it 9D8A.
constexpr Ref TOPSEG = 0x9E8A0000, NEXTSEG = 0x9D8A0000;

using Hunks = std::vector<std::pair<Ref, uint32_t>>;

// The big list as (reference, length), checking every header on the way.
Hunks big_list() {
  Hunks v;
  for (Ref h = SD.mem.big_head; h != NULLREF && v.size() < 1000; h = hunk::link(h)) {
    EXPECT_EQ(integchk(h, hunk::HEADER_BYTES), 1) << std::hex << h;
    v.push_back({h, hunk::length(h)});
  }
  return v;
}

TEST(Hunks, SmallRequestsTakeSixteenBytesAndComeBackFromTheSmallList) {
  boot_storage();
  Ref h = gethunk(1);
  EXPECT_EQ(h, TOPSEG);
  EXPECT_EQ(hunk::length(h), 16u);
  EXPECT_EQ(big_list(), (Hunks{{TOPSEG + 16, 4080}}));
  freehunk(h, 16);
  EXPECT_EQ(SD.mem.small_count, 1);
  EXPECT_EQ(SD.mem.small_head, h);
  for (int32_t n : {1, 9, 16}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(gethunk(n), h);
    EXPECT_EQ(SD.mem.small_count, 0);
    freehunk(h, 16);
  }
  // A 17-byte request is not served from the small list.
  Ref g = gethunk(17);
  EXPECT_EQ(g, TOPSEG + 16);
  EXPECT_EQ(hunk::length(g), 32u);
  EXPECT_EQ(SD.mem.small_count, 1);
  EXPECT_EQ(screen(), "");
}

// The split rule: sizes are multiples of 16, so a fit is taken whole only
// when it is exact; any other fit leaves 16 bytes or more and is split.
TEST(Hunks, FirstFitTakesAnExactFitWholeAndSplitsAnyOther) {
  struct {
    uint32_t first;  // length of the free hunk at the front of the list
    int32_t request;
    Ref at;
    uint32_t got;
    Hunks rest;
  } cases[] = {
      {48, 17, TOPSEG, 32, {{TOPSEG + 32, 16}, {TOPSEG + 64, 4032}}},
      {48, 33, TOPSEG, 48, {{TOPSEG + 64, 4032}}},
      {64, 17, TOPSEG, 32, {{TOPSEG + 32, 32}, {TOPSEG + 80, 4016}}},
      {64, 64, TOPSEG, 64, {{TOPSEG + 80, 4016}}},
      {48, 49, TOPSEG + 64, 64, {{TOPSEG, 48}, {TOPSEG + 128, 3968}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.request);
    boot_storage();
    // The front hunk is taken, then given back, with a 16-byte hunk in use
    // between it and the rest of the segment.
    Ref front = gethunk(int32_t(c.first));
    ASSERT_EQ(front, TOPSEG);
    ASSERT_EQ(gethunk(16), TOPSEG + c.first);
    freehunk(front, c.first);
    ASSERT_EQ(big_list(), (Hunks{{TOPSEG, c.first}, {TOPSEG + c.first + 16, 4080 - c.first}}));
    Ref h = gethunk(c.request);
    EXPECT_EQ(h, c.at);
    EXPECT_EQ(hunk::length(h), c.got);
    EXPECT_EQ(integchk(h, hunk::HEADER_BYTES), 1);
    EXPECT_EQ(big_list(), c.rest);
    EXPECT_EQ(screen(), "");
  }
}

TEST(Hunks, ALargeRequestTakesAdjacentSegmentsAndSplitsItsFront) {
  boot_storage();
  Ref h = gethunk(4097);
  EXPECT_EQ(h, NEXTSEG);
  EXPECT_EQ(hunk::length(h), 4112u);
  EXPECT_EQ(seg_type(99), SEG_HUNKS);
  EXPECT_EQ(seg_type(100), SEG_HUNKS);
  EXPECT_EQ(SD.mem.hunks_requests, 2);
  // The rest starts 4112 bytes on, addressed from the upper segment.
  EXPECT_EQ(big_list(), (Hunks{{TOPSEG + 16, 4080}}));
  // The whole hunk is usable without touching the rest's header.
  std::memset(P(h), 0x55, 4112);
  EXPECT_EQ(big_list(), (Hunks{{TOPSEG + 16, 4080}}));

  // 8193 bytes need three segments; more than hunk space can give fails.
  Ref three = gethunk(8193);
  EXPECT_EQ(hunk::length(three), 8208u);
  EXPECT_EQ(SD.mem.hunks_requests, 5);
  EXPECT_EQ(screen(), "");
  EXPECT_EQ(gethunk(100 * 4096), NULLREF);
  EXPECT_EQ(screen(),
            "***> palloc2(): unable to allocate large enough hunk\n"
            "***> gethunk(): can't allocate big enuf hunk.\n");
}

TEST(Hunks, IllegalSizesAreRefused) {
  boot_storage();
  for (int32_t n : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(gethunk(n), NULLREF);
    EXPECT_EQ(screen(), "***> gethunk(): illegal size parameter.\n");
  }
  EXPECT_EQ(SD.mem.hunks_requests, 0);
}

// freehunk keeps the big list in address order and merges a freed hunk
// with the free hunks right before and right after it.
TEST(Hunks, FreeingKeepsAddressOrderAndMergesNeighbours) {
  struct {
    const char* name;
    std::vector<std::pair<uint16_t, uint32_t>> frees;  // (offset, length)
    std::vector<std::pair<uint16_t, uint32_t>> list;
  } cases[] = {
      {"into an empty list", {{64, 32}}, {{64, 32}}},
      {"after its predecessor", {{0, 64}, {64, 32}}, {{0, 96}}},
      {"before its follower", {{64, 32}, {0, 64}}, {{0, 96}}},
      {"between two, apart", {{0, 32}, {128, 32}, {64, 32}}, {{0, 32}, {64, 32}, {128, 32}}},
      {"between two, touching both", {{0, 32}, {64, 32}, {32, 32}}, {{0, 96}}},
      {"before the head, apart", {{512, 32}, {0, 32}}, {{0, 32}, {512, 32}}},
      {"sixteen bytes go to the small list", {{0, 16}, {32, 32}, {16, 16}}, {{32, 32}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    boot_storage();
    int index;
    Ref seg = palloc2(1, &index);
    ASSERT_EQ(seg, TOPSEG);
    for (auto [off, len] : c.frees) freehunk(seg + off, len);
    Hunks want;
    for (auto [off, len] : c.list) want.push_back({seg + off, len});
    EXPECT_EQ(big_list(), want);
    if (!want.empty()) {
      EXPECT_EQ(hunk::link(want.back().first), NULLREF);
    }
    EXPECT_EQ(screen(), "");
  }
}

TEST(Hunks, DamagedHeadersAreReported) {
  boot_storage();
  int index;
  Kept seg(palloc2(1, &index));  // the warnings below count as moves
  freehunk(seg + 256, 64);
  freehunk(seg + 512, 3584);
  freehunk(seg + 32, 16);

  // Bad checksums met by findhunk: reported, the hunks still served.
  wr16(seg + 32, 8, 0);
  EXPECT_EQ(findhunk(16), seg + 32);
  EXPECT_EQ(screen(), "***> findhunk(): bad ptr detected.\n");
  wr16(seg + 256, 8, 0);
  EXPECT_EQ(findhunk(48), seg + 256);
  EXPECT_EQ(screen(), "***> findhunk(): bad pointer detected.\n");

  // A hunk shorter than 16 bytes and a hunk outside hunk space.
  hunk::set_length(seg + 512, 8);
  integset(seg + 512, hunk::HEADER_BYTES);
  EXPECT_EQ(findhunk(32), NULLREF);
  EXPECT_EQ(screen(), "fragmentary hunk encountered in findhunk.\n");
  ASSERT_EQ(GETCHUNK(SEG_NODES), 1);
  Ref stray = seg_base(SD.mem.highfirst);
  SD.mem.big_head = NULLREF;
  freehunk(stray, 64);
  EXPECT_EQ(findhunk(64), stray);
  EXPECT_EQ(screen(), "h1 illegal in findhunk()\n");

  // The same offset in two segments is no conflict; a hunk freed twice is
  // reported and left as it was.
  freehunk(seg + 128, 32);
  freehunk(NEXTSEG + 128, 32);
  EXPECT_EQ(screen(), "");
  freehunk(mkref(refseg(seg) + 8, 0), 64);
  EXPECT_EQ(screen(), "***> freehunk(): inverted pointer.\n");
  EXPECT_EQ(big_list(), (Hunks{{NEXTSEG + 128, 32}, {seg + 128, 32}}));

  Outcome o = in_child([] {
    boot_storage_uncaptured();
    int i;
    Ref s = palloc2(1, &i);
    freehunk(s, 64);
    hunk::set_length(s, 80);  // header no longer matches its checksum
    freehunk(s + 256, 64);
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "***> freehunk(): hunk space corrupted.\n");
}

TEST(Hunks, AdjacencyAndLegalReferences) {
  boot_storage();
  int index;
  Kept seg(palloc2(1, &index));  // the warnings below count as moves
  hunk::set_length(seg, 48);
  EXPECT_EQ(adjacent(seg, seg + 48), 1);
  EXPECT_EQ(adjacent(seg, seg + 64), 0);
  EXPECT_EQ(screen(), "");
  EXPECT_EQ(adjacent(seg, seg), 0);
  EXPECT_EQ(screen(), "***> adjacent(): args are equal.\n");
  // Addresses count, not how they are written: the byte 48 on, addressed
  // from three paragraphs on, is adjacent too.
  EXPECT_EQ(adjacent(seg, mkref(refseg(seg) + 3, 0)), 1);

  ASSERT_EQ(GETCHUNK(SEG_NODES), 1);
  struct {
    Ref r;
    int legal;
  } refs[] = {
      {NULLREF, 1},      {seg, 1},      {seg + 4096, 1},         {seg + 4097, 0},
      {seg_base(SD.mem.highfirst), 0}, {mkref(DS_PARA, 0), 0}, {seg_base(0), 0},
  };
  for (auto& c : refs) EXPECT_EQ(islegalh(c.r), c.legal) << std::hex << c.r;
  EXPECT_EQ(screen(), "");
  EXPECT_EQ(islegalh(mkref(SS_PARA, 16)), 0);
  EXPECT_EQ(screen(), "***> islegalh(): ptr into stack segment detected.\n");
}

TEST(MemReport, MemoryUsageShowsTheRealLayout) {
  boot_storage();
  ASSERT_EQ(GETCHUNK(SEG_NODES), 1);
  ASSERT_EQ(GETCHUNK(SEG_ATOMS), 1);
  gethunk(20);
  popnode();
  memreport(0);
  EXPECT_EQ(screen(),
            "\nmemory usage:\n"
            "stack ends at:             3d8a0000 (hex)\n"
            "sp currently at:           2e0af800 (hex)\n"
            "argtop currently at:       2e0a0000 (hex)\n"
            "stack segment begins at:   2e0a0000 (hex)\n"
            "static data begins at:     28000000 (hex)\n"
            "code begins at:            18010000 (hex)\n"
            "communication area at:     17f00000 (hex)\n"
            "segment usage:\n"
            "total # of segments:       101  (decimal)\n"
            "# unused segments:         98  (decimal)\n"
            "# node segments:           1  (decimal)\n"
            "# atom segments:           1  (decimal)\n"
            "# lexatom segments:        0  (decimal)\n"
            "# code segments:           0  (decimal)\n"
            "# control block segments:  0  (decimal)\n"
            "# hunk segments:           1  (decimal)\n"
            "free list counters:\n"
            "# free nodes:              407  (decimal)\n"
            "# free atoms:              88  (decimal)\n"
            "# free lexical atoms:      0  (decimal)\n"
            "# free control blocks:     0  (decimal)\n");
  // Reports other than 0, 1 and 2 print nothing.
  memreport(3);
  memreport(-1);
  EXPECT_EQ(screen(), "");
}

TEST(MemReport, SegmentMapAndHunkReport) {
  boot_storage();
  ASSERT_EQ(GETCHUNK(SEG_LATOMS), 1);
  ASSERT_EQ(GETCHUNK(SEG_NODES), 1);
  memreport(2);
  EXPECT_EQ(screen(),
            "hunk space report:\n\n# of small hunks on free-list = 0 (decimal)\n"
            "big hunk list report:\nno big hunks are present on the free-list\n");
  freehunk(gethunk(3), 16);
  gethunk(40);
  memreport(2);
  EXPECT_EQ(screen(),
            "hunk space report:\n\n# of small hunks on free-list = 1 (decimal)\n"
            "big hunk list report:\n"
            "hunk base (hex)      hunk length in bytes (decimal/hex)\n"
            "9e8a0040               4032 / fc0\n");
  memreport(1);
  std::string map = screen();
  const std::string head =
      "\nsegment map:\ntype           base\n"
      "LATOMS   14000000(hex)\n"
      "UNALLOC  15000000(hex)\n"
      "UNALLOC  16000000(hex)\n"
      "NODES    3d8a0000(hex)\n"
      "UNALLOC  3e8a0000(hex)\n";
  EXPECT_EQ(map.substr(0, head.size()), head);
  EXPECT_NE(map.find("UNALLOC  9d8a0000(hex)\nHUNKS    9e8a0000(hex)\n"), std::string::npos);
  EXPECT_EQ(std::count(map.begin(), map.end(), '\n'), 3 + 101);
  wr16(segdesc_ref(4), segdesc::TYPE, 12);
  memreport(1);
  EXPECT_NE(screen().find("invalid tag  3e8a0000(hex)\n"), std::string::npos);
}

// Each report comes out between the console output before and after it.
TEST(MemReport, BuiltinTakesAnOptionalSelectorAndAnswersT) {
  lisp_boot();
  std::string out = without_cr(lisp_eval("(MEMREPORT 2)\n(MEMREPORT 'A)\n(MEMREPORT 65537)\n"));
  size_t hunks = out.find("hunk space report:\n\n");
  size_t usage = out.find("\nmemory usage:\n");
  size_t map = out.find("\nsegment map:\n");
  ASSERT_NE(hunks, std::string::npos) << out;
  ASSERT_NE(usage, std::string::npos) << out;
  ASSERT_NE(map, std::string::npos) << out;
  size_t first_value = out.find("T \n");
  EXPECT_LT(hunks, first_value) << out;
  EXPECT_LT(first_value, usage) << out;
  EXPECT_LT(usage, map) << out;
  EXPECT_EQ(out.substr(out.size() - 3), "T \n");
  EXPECT_EQ(without_cr(lisp_eval("(MEMREPORT 7)\n")), "T \n");
}

}  // namespace
