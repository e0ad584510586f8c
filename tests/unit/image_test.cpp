// The image file as SAVE writes it: the header (texts, build fingerprint,
// length) and, for a run that carved no segment, no segment images.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/staticdata.h"
#include "dos/nativestack.h"
#include "eval/frames.h"
#include "image/header.h"
#include "image/image.h"
#include "memory/ressyms.h"
#include "memory/segments.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "support/lisp.h"
#include "support/tempdir.h"

namespace {

std::vector<uint8_t> file_bytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(Image, RunWithoutSegmentsWritesHeaderStaticDataStacksOnly) {
  ASSERT_TRUE(boot_preset());
  INITESTK();
  for (int i = 0; i < SD.mem.nsegs; i++) ASSERT_EQ(seg_type(i), SEG_UNALLOC);
  nstack_map();
  int result = nstack_run([](void*) { return SAVE("NOSEGS.IMG"); }, nullptr);
  ASSERT_EQ(result, 0);
  std::vector<uint8_t> f = file_bytes("NOSEGS.IMG");
  // No segment image: the native stack follows the stack region's gap.
  EXPECT_EQ(SD.img.nstack_at, image::SEGMENTS_AT);
  EXPECT_EQ(f.size(), image::SEGMENTS_AT + (NSTACK_TOP - SD.img.nstack_low));
  EXPECT_EQ(image::recorded_facts(f.data()).length, f.size());
  EXPECT_EQ(image::recorded_facts(f.data()).nstack_at, image::SEGMENTS_AT);
  for (int i = 0; i < SD.mem.nsegs; i++) EXPECT_EQ(rd32(segdesc_ref(i), segdesc::FILEOFFSET), 0u);
  // The recorded texts, each in its zero-filled buffer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data())), "Quendrix VESKAN(tm) V1.09\n");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 80)), "10-Aug-1986");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 100)), "19:11:26.11");
  EXPECT_EQ(f[79], 0);
  EXPECT_EQ(f[119], 0);
  // The static data and the stack region lie at their places, byte for byte.
  EXPECT_EQ(std::memcmp(f.data() + image::STATIC_AT + offsetof(StaticData, mem.segtable),
                        SD.mem.segtable, segdesc::TABLE_BYTES), 0);
  EXPECT_EQ(std::memcmp(f.data() + image::STACK_AT, P(mkref(SS_PARA, 0)), STACK_BYTES), 0);
}

TEST(Image, OnlyThisBuildsHeaderIsAccepted) {
  ASSERT_TRUE(boot_preset());
  uint8_t h[image::HEADER_BYTES];
  image::make_header(h, image::ImageFacts{123456, 99999, 0xABCD, 0});
  EXPECT_EQ(image::same_build(h), 1);
  EXPECT_EQ(image::recorded_facts(h).length, 123456u);
  EXPECT_EQ(image::recorded_facts(h).hash, 0xABCDu);
  // Any byte of the texts or of the fingerprint area (the facts aside).
  for (uint32_t at : {0u, 25u, 85u, 110u, 125u, 140u, 200u, 511u}) {
    uint8_t copy[image::HEADER_BYTES];
    std::memcpy(copy, h, sizeof copy);
    copy[at] ^= 0x20;
    EXPECT_EQ(image::same_build(copy), 0) << "byte " << at;
  }
}

// Another build continues only a top-level image with the same texts,
// sizes, layout digest and a registry its own extends; the code's hash and
// length (bytes 136 to 151) are what another build has of its own.
TEST(Image, AnotherBuildContinuesOnlyCompatibleTopLevelImages) {
  ASSERT_TRUE(boot_preset());
  uint8_t h[image::HEADER_BYTES];
  image::make_header(h, image::ImageFacts{123456, 99999, 0xABCD, 1});
  EXPECT_EQ(image::continues_at_toplevel(h), 1);
  struct Case {
    uint32_t at;  // byte changed
    int continues;
    const char* what;
  } cases[] = {
      {140, 1, "code hash"},          {148, 1, "code length"},
      {5, 0, "version line"},         {85, 0, "date"},
      {110, 0, "time"},               {125, 0, "mark"},
      {152, 0, "size of the static data"}, {168, 0, "native stack place"},
      {196, 0, "top-level flag"},     {200, 0, "layout digest"},
      {208, 0, "registry length"},    {216, 0, "registry hash"},
  };
  for (const Case& c : cases) {
    uint8_t copy[image::HEADER_BYTES];
    std::memcpy(copy, h, sizeof copy);
    copy[c.at] ^= c.at == 196 ? 1 : 0x20;
    EXPECT_EQ(image::continues_at_toplevel(copy), c.continues) << c.what;
  }
  // The registry of an earlier build, one builtin shorter (with the hash of
  // its entries), is continued; one builtin longer is not.
  const int n = image::registry_count();
  for (int k : {n - 1, n + 1}) {
    uint8_t other[image::HEADER_BYTES];
    std::memcpy(other, h, sizeof other);
    uint64_t count = uint64_t(k), hash = image::registry_hash(k < n ? k : n);
    std::memcpy(other + 208, &count, 8);
    std::memcpy(other + 216, &hash, 8);
    EXPECT_EQ(image::continues_at_toplevel(other), k < n ? 1 : 0) << k << " designators";
  }
}

// After a restore every file stream of the table is closed: reading it
// gives its end, whatever file the new run opened meanwhile.
TEST(Image, StaleFileStreamsReadAsAtTheirEnd) {
  lisp_boot();
  std::ofstream("old.l") << "(FROM OLD FILE)\n";
  std::ofstream("new.l") << "(FROM NEW FILE)\n";
  static int stale, fresh;
  lisp_call([](void*) { stale = makestrm("old.l"); }, nullptr);
  ASSERT_GT(stale, 0);
  fcb::set_handle(streamref(0), 9);  // as a damaged image may hold it
  close_stale_streams();
  EXPECT_EQ(fcb::handle(streamref(stale)), dos::NO_HANDLE);
  EXPECT_EQ(fcb::handle(streamref(0)), 0) << "stream 0 is the console";
  lisp_call([](void*) { fresh = makestrm("new.l"); }, nullptr);
  static Ref from_stale, from_fresh;
  lisp_call([](void*) {
    from_stale = readstream(stale);
    from_fresh = readstream(fresh);
    closestrm(stale);
    closestrm(fresh);
  }, nullptr);
  EXPECT_EQ(car(from_stale), ressym(RS_FIN)) << "the stale stream is at its end";
  ASSERT_EQ(tag(car(from_fresh)), TAG_SYMBOL);
  EXPECT_STREQ(host_ptr(str::chars(atom::pname(car(from_fresh)))), "FROM");
}

// A name longer than the 80-byte name buffer holds is refused, not cut
// (cut, it would name another file): SAVE and RESTORE give NIL with their
// messages and no file is made. 79 characters still fit.
TEST(Image, NamesTooLongForTheBufferAreRefused) {
  ASSERT_TRUE(enter_temp_dir("image_names"));
  lisp_boot();
  const std::string name(82, 'N'), cut = name.substr(0, 79);
  std::string out = lisp_eval(("(SAVE \"" + name + "\")\n(RESTORE \"" + name + "\")\n").c_str());
  EXPECT_EQ(out, "***> SAVE: unable to create the file " + name + "\nNIL \n" +
                     "***> RESTORE: cannot open file.\nNIL \n");
  EXPECT_TRUE(file_bytes(cut.c_str()).empty()) << "a file of the cut name was made";
  EXPECT_TRUE(file_bytes("VKSAVE0.$$$").empty()) << "a temporary file was left";
  out = lisp_eval(("(SAVE \"" + cut + "\")\n").c_str());
  EXPECT_EQ(out, "T \n");
  EXPECT_FALSE(file_bytes(cut.c_str()).empty());
}

}  // namespace
