// The object model the segments hold: references, tag words, the reserved
// symbols and the record checksums.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "memory/ressyms.h"
#include "support/machine.h"
#include "core/staticdata.h"

namespace {

TEST(ReservedSymbols, RecordsAndChecksum) {
  ASSERT_TRUE(boot_machine());
  init_ressyms();
  for (int i = 0; i < RS_COUNT; i++) {
    EXPECT_EQ(tagword(ressym(i)), 0xC0 | i) << RESSYM_NAMES[i];
    EXPECT_EQ(car(ressym(i)), NIL);
    EXPECT_EQ(cdr(ressym(i)), NIL);
    EXPECT_TRUE(is_ressym(ressym(i)));
    EXPECT_TRUE(is_atomic(ressym(i)));
  }
  EXPECT_EQ(NIL, mkref(DS_PARA, 90));
  EXPECT_EQ(car(cdr(NIL)), NIL) << "the fields of NIL read as NIL";
  EXPECT_EQ(integchk(RESSYM_TABLE, RESSYM_TABLE_BYTES), 1);
  wr16(T, 2, 0);  // any change shows in the checksum
  EXPECT_EQ(integchk(RESSYM_TABLE, RESSYM_TABLE_BYTES), 0);
}

TEST(ReservedSymbols, NameTables) {
  const char* in_tag_order[RS_COUNT] = {"CDQ",   "FIN",   "GLOBAL",  "MCDQ",  "PUTD",   "QUOTE",
                                        "SETQQ", "-",     "+",       "NIL",   "T",      "UNBOUND",
                                        "CNSUBR", "CSUBR", "DEXPR",  "LAMBDA", "LEXPR", "MACRO",
                                        "NLAMBDA", "NSUBR", "RMACRO", "SUBR", "VARSYM"};
  const char* alphabetical = "CDQ CNSUBR CSUBR DEXPR FIN GLOBAL LAMBDA LEXPR MACRO MCDQ NIL "
                             "NLAMBDA NSUBR PUTD QUOTE RMACRO SETQQ SUBR T UNBOUND VARSYM - +";
  std::string names;
  bool seen[RS_COUNT] = {};
  for (int i = 0; i < RS_COUNT; i++) {
    EXPECT_STREQ(RESSYM_NAMES[i], in_tag_order[i]);
    ASSERT_LT(RESSYM_ALPHA[i], RS_COUNT);
    EXPECT_FALSE(seen[RESSYM_ALPHA[i]]) << "each tag once";
    seen[RESSYM_ALPHA[i]] = true;
    names += std::string(i ? " " : "") + RESSYM_NAMES[RESSYM_ALPHA[i]];
  }
  EXPECT_EQ(names, alphabetical);
}

TEST(References, IdentityIsBothWords) {
  ASSERT_TRUE(boot_machine());
  // The same byte through two different segment:offset pairs is two
  // different references: references are never normalised.
  Ref a = mkref(0x4000, 0x0010), b = mkref(0x4001, 0x0000);
  EXPECT_EQ(P(a), P(b));
  EXPECT_NE(a, b);
  // Offset word first in memory.
  wr32(mkref(0x4000, 0), 0, mkref(0x1234, 0x5678));
  const uint8_t* p = para_ptr(0x4000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "\x78\x56\x34\x12");
}

TEST(TagWord, WritersKeepTheOtherBits) {
  ASSERT_TRUE(boot_machine());
  Ref c = mkref(0x4000, 0);
  wr16(c, 0, 0x00C0 | TAG_FREENODE);
  set_tag(c, TAG_NODE);
  EXPECT_EQ(tagword(c), 0x00C0 | TAG_NODE);
  clear_active(c);
  EXPECT_TRUE(is_marked(c));
  EXPECT_FALSE(is_active(c));
  clear_marked(c);
  set_active(c);
  EXPECT_EQ(tagword(c), 0x80 | TAG_NODE);
  EXPECT_EQ(tag(c), TAG_NODE);
  EXPECT_TRUE(is_list_cell(c));
  EXPECT_FALSE(is_atomic(c));
  set_tag(c, TAG_STRING);
  EXPECT_TRUE(is_atomic(c));
}

TEST(Checksums, WordSumsWrapAndIgnoreAnOddByte) {
  ASSERT_TRUE(boot_machine());
  Ref r = mkref(0x4000, 0);
  const uint8_t bytes[7] = {0xFF, 0xFF, 0x02, 0x00, 0x01, 0x80, 0x77};
  std::memcpy(P(r), bytes, sizeof bytes);
  EXPECT_EQ(wordsum(r, 7), uint16_t(0xFFFF + 0x0002 + 0x8001));  // the 7th byte is ignored
  EXPECT_EQ(wordsum(r, 6), wordsum(r, 7));
  EXPECT_EQ(wordsum(r, 0), 0);
  // integset keeps the sum of the first (n - 2) / 2 words in the last word.
  integset(r, 8);
  EXPECT_EQ(rd16(r, 6), uint16_t(0xFFFF + 0x0002 + 0x8001));
  EXPECT_EQ(integchk(r, 8), 1);
  wr8(r, 0, 0xFE);
  EXPECT_EQ(integchk(r, 8), 0);
}

// Records of many lengths, up to past the fold of the four-word sums, of
// words near 0xFFFF (whose sums carry most): summed four words at a time as
// one at a time.
TEST(Checksums, LongSumsAgreeWithWordByWordSums) {
  ASSERT_TRUE(boot_machine());
  Ref r = mkref(0x4000, 0);
  uint8_t* p = host_ptr(P(r));
  for (uint32_t i = 0; i < 300000; i++) p[i] = uint8_t(i % 7 == 0 ? 0x13 : 0xFF - i % 3);
  for (uint32_t bytes : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 46u, 230u, 4096u, 4097u, 65534u, 70000u, 300000u}) {
    uint16_t want = 0;
    for (uint32_t i = 0; i + 1 < bytes; i += 2) want = uint16_t(want + (p[i] | (p[i + 1] << 8)));
    EXPECT_EQ(wordsum(r, bytes), want) << bytes << " bytes";
  }
}

}  // namespace
