// The segment descriptor table after the memory preset on machines of
// different profiles, and segment allocation at its edges.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "dos/dos.h"
#include "dos/testhooks.h"
#include "memory/ressyms.h"
#include "memory/segments.h"
#include "support/machine.h"
#include "core/staticdata.h"

namespace {

// The paragraph above the stack region on this memory map.
constexpr uint16_t E = 0x3D8A;
static_assert(STACK_END_PARA == E, "the memory map moved: recompute the expected tables");

struct Table {
  int low, high;       // segments of the two areas described
  uint16_t low_base;   // base of entry 0 when low > 0
};

// Checks every entry and cursor against what the preset must build.
void expect_table(const Table& t) {
  const MemoryState& m = SD.mem;
  for (int i = 0; i < MAX_SEGS; i++) {
    SCOPED_TRACE("entry " + std::to_string(i));
    uint16_t want_para = 0, want_type = SEG_UNUSED;
    if (i < t.low) want_para = uint16_t(t.low_base + 256 * i), want_type = SEG_UNALLOC;
    else if (i < t.low + t.high) want_para = uint16_t(E + 256 * (i - t.low)), want_type = SEG_UNALLOC;
    EXPECT_EQ(seg_type(i), want_type);
    EXPECT_EQ(seg_base(i), mkref(want_para, 0));
    EXPECT_EQ(rd32(segdesc_ref(i), segdesc::FILEOFFSET), 0u);
    EXPECT_EQ(rd16(segdesc_ref(i), segdesc::SEGSUM), 0);
  }
  EXPECT_EQ(integchk(segtable_ref(), segdesc::TABLE_BYTES), 1);
  EXPECT_EQ(m.lownext, t.low ? 0 : -1);
  EXPECT_EQ(m.highfirst, t.low);
  EXPECT_EQ(m.highlow, t.low);
  EXPECT_EQ(m.highlast, t.low + t.high - 1);
  EXPECT_EQ(m.hightop, t.low + t.high - 1);
  EXPECT_EQ(m.nsegs, t.low + t.high);
  EXPECT_EQ(m.nfree, t.low + t.high);
  EXPECT_EQ(m.preset, 1);
  // Every described segment lies in memory the interpreter owns: the low
  // area below the communication area, the high area inside its own block.
  uint16_t block_end = uint16_t(INTERP_PSP_PARA + rd16(comm::AREA, comm::INTERP_SIZE));
  for (int i = 0; i < t.low + t.high; i++) {
    uint32_t end = refseg(seg_base(i)) + 256u;
    EXPECT_LE(end, i < t.low ? uint32_t(COMM_PARA) : uint32_t(block_end)) << "entry " << i;
  }
}

struct PresetCase {
  const char* name;
  MachineProfile profile;
  Table table;
  uint16_t high_segs_in_comm;
};

void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }

class PresetTable : public testing::TestWithParam<PresetCase> {};

TEST_P(PresetTable, DescribesBothAreas) {
  const PresetCase& c = GetParam();
  ASSERT_TRUE(boot_machine(c.profile));
  init_ressyms();
  // Leftover state a repeated preset must not see: fields it clears.
  wr16(comm::AREA, comm::SWAPPED, 1);
  wr16(comm::AREA, comm::LOW_RUN_SWAPPED, 1);
  wr16(comm::AREA, comm::TOP_RUN_SWAPPED, 1);
  integset(comm::AREA, comm::BYTES);
  SD.mem.preset = 0;
  ASSERT_EQ(PRSTMEM(), 1);
  expect_table(c.table);
  Ref ca = comm::AREA;
  EXPECT_EQ(rd16(ca, comm::HIGH_SEGS), c.high_segs_in_comm);
  EXPECT_EQ(rd16(ca, comm::INTERP_SIZE), uint16_t(c.profile.top - (INTERP_PSP_PARA + 110)));
  EXPECT_EQ(rd16(ca, comm::SWAPPED), 0);
  EXPECT_EQ(rd16(ca, comm::LOW_RUN_SWAPPED), 0);
  EXPECT_EQ(rd16(ca, comm::TOP_RUN_SWAPPED), 0);
  EXPECT_EQ(integchk(ca, comm::BYTES), 1);
  // DOS resized the block: a free block follows it.
  const uint8_t* next = para_ptr(uint16_t(INTERP_PSP_PARA + rd16(ca, comm::INTERP_SIZE)));
  EXPECT_EQ(next[0], 'M');
  EXPECT_EQ(next[1] | next[2] << 8, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, PresetTable,
    testing::Values(
        // 640 KB, loader at 0x1000: three low segments from 0x1400.
        PresetCase{"Default", {0xA000, 0x1000}, {3, 98, 0x1400}, 98},
        // Loader at 0x1500: no low area.
        PresetCase{"NoLowArea", {0xA000, 0x1500}, {0, 98, 0}, 98},
        // 320 KB, the smallest machine vkload accepts.
        PresetCase{"Small", {0x5000, 0x1000}, {3, 18, 0x1400}, 18},
        // Low loader: eighteen low segments from 0x0500.
        PresetCase{"LowLoader", {0xA000, 0x0100}, {18, 98, 0x0500}, 98},
        // More memory than 128 segments: the surplus stays undescribed.
        PresetCase{"Full", {0xFFFF, 0x1000}, {3, 125, 0x1400}, 194}),
    [](const testing::TestParamInfo<PresetCase>& i) { return std::string(i.param.name); });

TEST(Preset, RecordsIdentityAndAddresses) {
  ASSERT_TRUE(boot_preset());
  EXPECT_STREQ(SD.mem.version, "Quendrix VESKAN(tm) V1.09\n");
  EXPECT_STREQ(SD.mem.date, "10-Aug-1986");
  EXPECT_STREQ(SD.mem.time, "19:11:26.11");
  EXPECT_EQ(SD.mem.psp, INTERP_PSP_PARA);
  EXPECT_EQ(SD.mem.codebase, INTERP_PSP_PARA + 16);
  EXPECT_EQ(SD.mem.commarea, mkref(0x17F0, 0));
}

TEST(Preset, RefusesWithoutTheLoader) {
  // A machine on which vkload never ran holds leftover bytes where the
  // communication area should be.
  EXPECT_EXIT(
      {
        dos::test::boot_loader_machine(0xA000, 0x1000);
        init_ressyms();
        SD.mem.preset = 0;
        PRSTMEM();
      },
      testing::ExitedWithCode(1), "");
}

TEST(Preset, RepeatedPresetSkipsTheCheckAndRebuilds) {
  ASSERT_TRUE(boot_preset());
  int idx;
  ASSERT_NE(palloc(SEG_NODES, &idx), NULLREF);
  wr16(comm::AREA, 0, 0x1234);  // damage the record: a second preset does not check it
  ASSERT_EQ(PRSTMEM(), 1);
  expect_table({3, 98, 0x1400});
  EXPECT_EQ(SD.mem.nodes_requests, 0);
  EXPECT_EQ(integchk(comm::AREA, comm::BYTES), 1);
}

// Diagnostics go through the warning path and the console; with no hook
// they are printed. Returns what was printed, carriage returns removed.
void quiet_hooks() {
  for (RefWord& r : SD.sys.status) r = NIL;
  dos::test::capture_console(true);
}
std::string printed() {
  std::string s = dos::test::take_output();
  std::string r;
  for (char c : s)
    if (c != '\r') r += c;
  return r;
}

TEST(Preset, DosRefusalIsReported) {
  ASSERT_TRUE(boot_machine());
  init_ressyms();
  quiet_hooks();
  // A top of memory beyond the real one: the block cannot grow that far.
  wr16(comm::AREA, comm::TOP, 0xB000);
  integset(comm::AREA, comm::BYTES);
  EXPECT_EQ(PRSTMEM(), 0);
  EXPECT_EQ(printed(), "***> PRSTMEM(): error returned from DOS\n");
  EXPECT_EQ(SD.mem.preset, 0);
  int idx;
  EXPECT_EQ(palloc(SEG_NODES, &idx), NULLREF);
  EXPECT_EQ(printed(), "***> palloc(): prstmem() has not been called.\n");
}

TEST(Palloc, RefusedBeforeThePreset) {
  ASSERT_TRUE(boot_machine());
  init_ressyms();
  quiet_hooks();
  int idx = -7;
  EXPECT_EQ(palloc(SEG_NODES, &idx), NULLREF);
  EXPECT_EQ(palloc2(1, &idx), NULLREF);
  EXPECT_EQ(idx, -7);
  EXPECT_EQ(printed(),
            "***> palloc(): prstmem() has not been called.\n"
            "***> palloc2(): prstmem() has not been called.\n");
}

// Small machine: low entries 0-2, high entries 3-20.
TEST(Palloc, CursorsMeetOnceThenEveryHighRequestFails) {
  ASSERT_TRUE(boot_preset({0x5000, 0x1000}));
  quiet_hooks();
  int idx;
  std::vector<int> got;
  for (int k = 0; k < 10; k++) {
    ASSERT_NE(palloc(SEG_NODES, &idx), NULLREF);
    got.push_back(idx);
  }
  for (int k = 0; k < 8; k++) {
    Ref base = palloc(SEG_HUNKS, &idx);
    ASSERT_EQ(base, seg_base(idx));
    got.push_back(idx);
  }
  EXPECT_EQ(got, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 19, 18, 17, 16, 15, 14, 13}));
  EXPECT_EQ(SD.mem.highlow, -1);
  EXPECT_EQ(SD.mem.hightop, -1);
  EXPECT_EQ(palloc(SEG_NODES, &idx), NULLREF);
  EXPECT_EQ(palloc(SEG_HUNKS, &idx), NULLREF);
  // The low area still serves control blocks, atoms and lexical atoms.
  int types[3] = {SEG_CBLOCKS, SEG_ATOMS, SEG_LATOMS};
  for (int k = 0; k < 3; k++) {
    ASSERT_EQ(palloc(types[k], &idx), seg_base(k));
    EXPECT_EQ(idx, k);
    EXPECT_EQ(seg_type(k), types[k]);
  }
  EXPECT_EQ(SD.mem.lownext, -1);
  EXPECT_EQ(palloc(SEG_ATOMS, &idx), NULLREF);
  EXPECT_EQ(SD.mem.nfree, 0);
  // Failed requests are counted too.
  EXPECT_EQ(SD.mem.nodes_requests, 11);
  EXPECT_EQ(SD.mem.hunks_requests, 9);
  EXPECT_EQ(SD.mem.cblocks_requests, 1);
  EXPECT_EQ(SD.mem.atoms_requests, 2);
  EXPECT_EQ(SD.mem.latoms_requests, 1);
  EXPECT_EQ(SD.mem.code_requests, 0);
  EXPECT_EQ(printed(), "");
}

TEST(Palloc, WithoutLowAreaSmallTypesInterleaveWithHunksFromTheTop) {
  ASSERT_TRUE(boot_preset({0xA000, 0x1500}));  // L = 0, high entries 0-97
  int idx;
  const int order[] = {SEG_ATOMS, SEG_HUNKS, SEG_CBLOCKS, SEG_LATOMS, SEG_HUNKS, SEG_NODES};
  const int want[] = {97, 96, 95, 94, 93, 0};
  for (int k = 0; k < 6; k++) {
    ASSERT_NE(palloc(order[k], &idx), NULLREF);
    EXPECT_EQ(idx, want[k]);
    EXPECT_EQ(seg_type(idx), order[k]);
  }
  EXPECT_EQ(SD.mem.nfree, 98 - 6);
}

TEST(Palloc, BadTypeWarnsAndCountsNothing) {
  ASSERT_TRUE(boot_preset());
  quiet_hooks();
  int idx = -7;
  for (int type : {int(SEG_UNALLOC), int(SEG_UNUSED), int(SEG_CODE), 8, -1}) EXPECT_EQ(palloc(type, &idx), NULLREF);
  EXPECT_EQ(idx, -7);
  std::string one = "***> palloc(): bad segment type arg.\n";
  EXPECT_EQ(printed(), one + one + one + one + one);
  const MemoryState& m = SD.mem;
  EXPECT_EQ(m.nodes_requests + m.cblocks_requests + m.atoms_requests + m.latoms_requests +
                m.hunks_requests + m.code_requests,
            0);
  EXPECT_EQ(m.nfree, 101);
}

TEST(Palloc, LeavesTheChecksumToItsCaller) {
  ASSERT_TRUE(boot_preset());
  int idx;
  palloc(SEG_NODES, &idx);
  EXPECT_EQ(integchk(segtable_ref(), segdesc::TABLE_BYTES), 0);
}

TEST(Palloc2, NeedsOneMoreFreeSegmentThanItTakes) {
  ASSERT_TRUE(boot_preset({0x5000, 0x1000}));  // high entries 3-20: 18 free
  quiet_hooks();
  int idx = -7;
  EXPECT_EQ(palloc2(18, &idx), NULLREF);
  EXPECT_EQ(idx, -7);
  EXPECT_EQ(printed(), "***> palloc2(): unable to allocate large enough hunk\n");
  Ref base = palloc2(17, &idx);
  ASSERT_NE(base, NULLREF);
  // The lowest of the 17, taken last; the run is contiguous up to entry 20.
  EXPECT_EQ(idx, 4);
  EXPECT_EQ(base, seg_base(4));
  for (int i = 4; i <= 20; i++) {
    EXPECT_EQ(seg_type(i), SEG_HUNKS);
    EXPECT_EQ(refseg(seg_base(i)), refseg(base) + 256 * (i - 4));
  }
  EXPECT_EQ(seg_type(3), SEG_UNALLOC);
  EXPECT_EQ(integchk(segtable_ref(), segdesc::TABLE_BYTES), 1);
  EXPECT_EQ(SD.mem.hunks_requests, 17);
  // One segment is left; palloc2(1) needs two.
  EXPECT_EQ(palloc2(1, &idx), NULLREF);
  EXPECT_EQ(printed(), "***> palloc2(): unable to allocate large enough hunk\n");
  EXPECT_NE(palloc(SEG_NODES, &idx), NULLREF);
  EXPECT_EQ(idx, 3);
}

}  // namespace
