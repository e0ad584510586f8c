// Streams: the stream table, making, preparing and closing streams, long
// file names, and the OPEN and CLOSE builtins with their keywords, defaults
// and messages.
#include <functional>

#include "reader_fixture.h"
#include "core/catalogue.h"
#include "symbols/strings.h"
#include "symbols/symtab.h"
#include "builtins/catalogue.h"

using namespace rtest;

namespace {

// Looks the builtin up by the text of its name, walking the catalogue from index 0. Callers call
// the result at once, so the name must be in the catalogue: a miss records a test failure and
// gives a null pointer.
Builtin entry(const char* name) {
  for (int i = 0; i < builtin_count(); i++)
    if (std::string(builtin_at(i)->name) == name) return builtin_at(i)->entry;
  ADD_FAILURE() << name << " is not in the catalogue";
  return nullptr;
}

// GoogleTest builds a new fixture for each test, so SetUp boots again and rewrites old.txt each
// time. The slot numbers expected below count on that fresh table, and later opens may change the
// file.
class Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    boot_lisp();
    write_file("old.txt", "(old)\n");
  }
  // Takes an index into the keyword table; the enums inside the tests give names to the indices
  // they use.
  Ref kw(int slot) { return SD.sym.keywords[slot]; }
  Ref str(const char* text) { return textstr(text); }
  // OPEN of its arguments, errors caught by an error hook that returns the
  // message: the result, or the message as a string object.
  Ref open(std::initializer_list<Ref> args) {
    // With the hook in place a caller can tell the outcomes apart by tag: a symbol for an opened
    // stream, a string for an error message, or plain NIL.
    errors_return_message();
    return entry("OPEN")(list(args));
  }
};

TEST_F(Streams, TableStartsWithTheConsole) {
  Ref c = streamref(0);
  ASSERT_NE(c, NULLREF);
  EXPECT_EQ(tag(c), TAG_STREAM);
  EXPECT_STREQ(host_ptr(fcb::name(c)), "CONSOLE");
  EXPECT_EQ(fcb::handle(c), 0);
  // NULLREF marks a free slot. Slot 0 belongs to the console, so the first stream a test makes
  // gets number 1.
  for (int i = 1; i < STREAM_SLOTS; i++) EXPECT_EQ(streamref(i), NULLREF);
}

// Opening one file twice takes two slots. Once slot 1 is closed the next stream goes there, not to
// 3, although 2 is still in use. A second CONSOLE stream gets its own slot but shares handle 0.
TEST_F(Streams, LowestFreeSlotAndClosing) {
  int a = makestrm("old.txt"), b = makestrm("old.txt");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  closestrm(a);
  EXPECT_EQ(streamref(a), NULLREF);
  EXPECT_EQ(makestrm("CONSOLE"), 1);
  EXPECT_EQ(fcb::handle(streamref(1)), 0);
}

TEST_F(Streams, MissingFileAndFullTable) {
  // Failure is reported as 0, which cannot be mistaken for a new stream because the console holds
  // that slot.
  EXPECT_EQ(makestrm("nosuch.l"), 0);
  EXPECT_EQ(screen(), "unable to open nosuch.l\n");
  // The first number here is 1, which also shows that the failed open above used up no slot.
  for (int i = 1; i < STREAM_SLOTS; i++) EXPECT_EQ(makestrm("old.txt"), i);
  EXPECT_EQ(makestrm("old.txt"), 0);
  EXPECT_EQ(screen(), "***> makestrm(): max # of streams already open.\n");
}

TEST_F(Streams, InitstrmResetsTheReadButKeepsHandleAndCount) {
  int n = makestrm("old.txt");
  Ref s = streamref(n);
  uint16_t h = fcb::handle(s);
  // The fields are first set to values that differ from the reset ones, so that a field left alone
  // would show: DEPTH must go from 3 to 0 and PRIME from 0 to 1, while LINENO must stay 7.
  wr16(s, fcb::LINENO, 7);
  wr16(s, fcb::DEPTH, 3);
  wr16(s, fcb::PUSHBACK, 1);
  wr16(s, fcb::PRIME, 0);
  fcb::line(s)[0] = 'z';
  initstrm(n, "other");
  EXPECT_STREQ(host_ptr(fcb::name(s)), "other");
  EXPECT_EQ(fcb::handle(s), h);
  EXPECT_EQ(rd16(s, fcb::LINENO), 7);
  EXPECT_EQ(rd16(s, fcb::DEPTH), 0);
  EXPECT_EQ(rd16(s, fcb::PUSHBACK), 0);
  EXPECT_EQ(rd16(s, fcb::PRIME), 1);
  EXPECT_EQ(rd16(s, fcb::NEWLINE), 1);
  EXPECT_EQ(rd8(s, fcb::LOOKAHEAD), ' ');
  EXPECT_EQ(rd32(s, fcb::TOKOBJ), NIL);
  // A zero in the first byte makes the line buffer an empty string, so the 'z' is gone.
  EXPECT_EQ(fcb::line(s)[0], 0);
}

TEST_F(Streams, LongNamesOpenInFullAndKeepFifteen) {
  const char* name = "a-rather-long-file-name.lisp";
  write_file(name, "(x)\n");
  EXPECT_TRUE(fexists(name));
  int n = makestrm(name);
  ASSERT_NE(n, 0);
  // The name has 28 characters and the stream keeps the first 15, yet reading (X) below proves
  // that the file was opened by its full name.
  EXPECT_STREQ(host_ptr(fcb::name(streamref(n))), "a-rather-long-f");
  EXPECT_EQ(show(readstream(n)), "(X)");
  // The boundary case: exactly 15 characters are kept whole.
  write_file("fifteen-chars.l", "");
  EXPECT_STREQ(host_ptr(fcb::name(streamref(makestrm("fifteen-chars.l")))), "fifteen-chars.l");
}

TEST_F(Streams, FexistsAndSeekend) {
  EXPECT_TRUE(fexists("CONSOLE"));
  EXPECT_TRUE(fexists("old.txt"));
  EXPECT_FALSE(fexists("nosuch"));
  int n = makestrm("old.txt");
  // Moving to the end skips "(old)", so the first read already gives the end-of-file form (FIN).
  seekend(n);
  EXPECT_EQ(show(readstream(n)), "(FIN)");
}

TEST_F(Streams, OpenForInput) {
  Ref sym = open({str("old.txt")});
  ASSERT_EQ(tag(sym), TAG_SYMBOL);
  EXPECT_EQ(pname(sym), "old.txt");
  EXPECT_TRUE(isstream(sym));
  // An open stream is recorded in the symbol's function cell as a pair: the stream marker in the
  // car and the slot number in the cdr.
  Ref def = atom::function(sym);
  EXPECT_EQ(car(def), SD.sym.other[OT_STREAM]);
  EXPECT_EQ(int_value(cdr(def)), 1);
  Ref s = streamref(1);
  EXPECT_EQ(rd16(s, fcb::DIRECTION), 1);
  EXPECT_EQ(rd16(s, fcb::ELEMTYPE), 0);
  EXPECT_EQ(rd16(s, fcb::BYTESIZE), 8);
  // The same name again: the same symbol naming the newer stream.
  EXPECT_EQ(open({str("old.txt")}), sym);
  EXPECT_EQ(int_value(cdr(atom::function(sym))), 2);
  // Opening the name again only redirects the symbol, from 1 to 2; the older stream stays open in
  // its slot.
  EXPECT_NE(streamref(1), NULLREF);
}

TEST_F(Streams, OpenOfConsoleAndOfAFullTable) {
  Ref con = open({str("CONSOLE")});
  ASSERT_EQ(tag(con), TAG_SYMBOL);
  EXPECT_EQ(fcb::handle(streamref(int_value(cdr(atom::function(con))))), 0);
  // Fills whatever slots remain. The last call fails and prints its message, which the bare
  // screen() then discards so that the check below sees only what OPEN caused.
  while (makestrm("old.txt") != 0) {}
  screen();
  // A full table does not go through the error hook: makestrm() prints the message and OPEN gives
  // NIL.
  EXPECT_EQ(open({str("old.txt")}), NIL);
  EXPECT_EQ(screen(), "***> makestrm(): max # of streams already open.\n");
}

TEST_F(Streams, OpenActionsByDirectionAndSettings) {
  // Indices into the keyword table, for kw(); they must agree with the order of that table.
  enum { DIRECTION = 15, IF_EXISTS = 31, IF_MISSING = 30, PROBE = 55, OUTPUT = 47, IO = 40,
         SUPERCEDE = 67, APPEND = 2, OVERWRITE = 49, RENAME_AND_DELETE = 61, NEW_VERSION = 45,
         CREATE = 11 };
  // Missing files.
  EXPECT_EQ(open({str("none"), kw(DIRECTION), kw(PROBE)}), NIL);
  EXPECT_STREQ(host_ptr(str::chars(open({str("none")}))), "***> OPEN: file does not exist.\n");
  // Output alone creates a missing file, as "made" shows below, but output with :APPEND for an
  // existing file makes a missing one an error.
  EXPECT_STREQ(host_ptr(str::chars(open({str("none"), kw(DIRECTION), kw(OUTPUT), kw(IF_EXISTS),
                                         kw(APPEND)}))),
               "***> OPEN: file does not exist.\n");
  // Neither the probe nor the two refused opens may leave a file behind.
  EXPECT_FALSE(file_exists("none"));
  EXPECT_EQ(tag(open({str("made"), kw(DIRECTION), kw(OUTPUT)})), TAG_SYMBOL);
  EXPECT_TRUE(file_exists("made"));
  EXPECT_EQ(tag(open({str("made2"), kw(DIRECTION), kw(PROBE), kw(IF_MISSING), kw(CREATE)})),
            TAG_SYMBOL);
  EXPECT_TRUE(file_exists("made2"));
  // Existing files for output.
  EXPECT_STREQ(host_ptr(str::chars(open({str("old.txt"), kw(DIRECTION), kw(OUTPUT)}))),
               "***> OPEN: file already exists\n");
  EXPECT_STREQ(host_ptr(str::chars(open({str("old.txt"), kw(DIRECTION), kw(IO), kw(IF_EXISTS),
                                         kw(NEW_VERSION)}))),
               "***> OPEN: :NEW-VERSION not supported.\n");
  EXPECT_EQ(open({str("old.txt"), kw(DIRECTION), kw(OUTPUT), kw(IF_EXISTS), kw(SUPERCEDE)}), NIL);
  EXPECT_EQ(open({str("old.txt"), kw(DIRECTION), kw(OUTPUT), kw(IF_EXISTS), NIL}), NIL);
  // Overwriting starts at the beginning and keeps the old contents, so the first read still finds
  // (OLD). It also shows that the two opens before it, which gave NIL, left the file's contents
  // alone.
  Ref ow = open({str("old.txt"), kw(DIRECTION), kw(OUTPUT), kw(IF_EXISTS), kw(OVERWRITE)});
  int n = int_value(cdr(atom::function(ow)));
  EXPECT_EQ(show(readstream(n)), "(OLD)");
  // Appending starts at the end, hence (FIN) on the first read; direction 3 is what :IO stores,
  // against 1 for input.
  Ref ap = open({str("old.txt"), kw(DIRECTION), kw(IO), kw(IF_EXISTS), kw(APPEND)});
  EXPECT_EQ(show(readstream(int_value(cdr(atom::function(ap))))), "(FIN)");
  EXPECT_EQ(rd16(streamref(int_value(cdr(atom::function(ap)))), fcb::DIRECTION), 3);
  Ref rd = open({str("old.txt"), kw(DIRECTION), kw(OUTPUT), kw(IF_EXISTS),
                 kw(RENAME_AND_DELETE)});
  EXPECT_EQ(show(readstream(int_value(cdr(atom::function(rd))))), "(FIN)");
  // A key given twice is accepted without an error message; the result is NIL, as with :SUPERCEDE
  // alone.
  EXPECT_EQ(open({str("old.txt"), kw(DIRECTION), kw(OUTPUT), kw(IF_EXISTS), kw(PROBE),
                  kw(IF_EXISTS), kw(SUPERCEDE)}),
            NIL);
}

TEST_F(Streams, OpenElementTypes) {
  enum { ELEMENT_TYPE = 19, DEFAULT = 12 };
  // A type is given as a bare symbol, with a byte size of 8, or as a list of type and size. The
  // size is kept in 16 bits, so 0x10020 is stored as 0x20, and for MOD the modulus 5 itself goes
  // into the size field.
  struct {
    Ref value;
    int elemtype, bytesize;
  } cases[] = {
      {SD.sym.other[OT_STRING_CHAR], 0, 8},   {SD.sym.other[OT_UNSIGNED_BYTE], 1, 8},
      {SD.sym.other[OT_SIGNED_BYTE], 2, 8},   {SD.sym.other[OT_CHARACTER], 3, 8},
      {SD.sym.other[OT_BIT], 4, 8},           {kw(DEFAULT), 0, 8},
      {list({SD.sym.other[OT_UNSIGNED_BYTE], mkinteger(16)}), 1, 16},
      {list({SD.sym.other[OT_SIGNED_BYTE], mkinteger(0x10020)}), 2, 0x20},
      {list({SD.sym.other[OT_MOD], mkinteger(5)}), 5, 5},
  };
  for (auto& c : cases) {
    Ref sym = open({str("old.txt"), kw(ELEMENT_TYPE), c.value});
    ASSERT_EQ(tag(sym), TAG_SYMBOL) << show(c.value);
    Ref s = streamref(int_value(cdr(atom::function(sym))));
    EXPECT_EQ(rd16(s, fcb::ELEMTYPE), c.elemtype) << show(c.value);
    EXPECT_EQ(rd16(s, fcb::BYTESIZE), c.bytesize) << show(c.value);
    // Closing after each case frees the slot again, so the table does not fill up as cases are
    // added.
    closestrm(int_value(cdr(atom::function(sym))));
  }
}

TEST_F(Streams, OpenArgumentErrors) {
  enum { DIRECTION = 15, ELEMENT_TYPE = 19, IF_EXISTS = 31, IF_MISSING = 30 };
  // Each case's arguments are made just before its call: the error hook
  // of the one before may have moved memory.
  auto mod = [] { return Ref(SD.sym.other[OT_MOD]); };
  auto ub = [] { return Ref(SD.sym.other[OT_UNSIGNED_BYTE]); };
  // Holding functions instead of finished lists delays the making of the arguments until c.args()
  // runs in the loop.
  struct {
    std::function<Ref()> args;
    const char* msg;
  } cases[] = {
      {[&] { return list({mkinteger(1)}); }, "***> OPEN: file name must be a string.\n"},
      {[&] { return NIL; }, "***> OPEN: file name must be a string.\n"},
      {[&] { return list({str("old.txt"), kw(DIRECTION)}); }, "***> OPEN: missing :direction arg.\n"},
      {[&] { return list({str("old.txt"), kw(DIRECTION), T}); }, "***> OPEN: bad direction arg.\n"},
      {[&] { return list({str("old.txt"), kw(ELEMENT_TYPE)}); }, "***> OPEN: missing :element-type arg.\n"},
      {[&] { return list({str("old.txt"), kw(ELEMENT_TYPE), list({ub(), T})}); },
       "***> OPEN: illegal size for byte.\n"},
      {[&] { return list({str("old.txt"), kw(ELEMENT_TYPE), list({mod()})}); },
       "***> OPEN: illegal size for modulus.\n"},
      {[&] { return list({str("old.txt"), kw(ELEMENT_TYPE), list({T, mkinteger(1)})}); },
       "***> OPEN: illegal stream type.\n"},
      {[&] { return list({str("old.txt"), kw(ELEMENT_TYPE), T}); }, "***> OPEN: bad :element-type arg.\n"},
      {[&] { return list({str("old.txt"), kw(IF_EXISTS)}); }, "***> OPEN: missing :if-exists arg\n"},
      {[&] { return list({str("old.txt"), kw(IF_MISSING)}); },
       "***> OPEN: missing :if-does-not-exist arg.\n"},
  };
  // These calls go to the builtin directly and not through open(), so the hook has to be set here.
  errors_return_message();
  for (auto& c : cases) {
    Ref r = entry("OPEN")(c.args());
    // Checked first because str::chars() below needs a string object; an open that wrongly
    // succeeded would give a symbol.
    ASSERT_EQ(tag(r), TAG_STRING) << c.msg;
    EXPECT_STREQ(host_ptr(str::chars(r)), c.msg);
  }
  // An unknown key is passed over with its value.
  Ref sym = entry("OPEN")(list({str("old.txt"), kw(0), T}));
  EXPECT_EQ(tag(sym), TAG_SYMBOL);
}

TEST_F(Streams, Close) {
  errors_return_message();
  Ref sym = open({str("old.txt")});
  Builtin close = entry("CLOSE");
  EXPECT_EQ(close(list({sym})), T);
  EXPECT_EQ(streamref(1), NULLREF);
  // Closing clears the function cell as well as the slot, so the symbol no longer names a stream
  // and closing it a second time is refused.
  EXPECT_EQ(atom::function(sym), NIL);
  EXPECT_STREQ(host_ptr(str::chars(close(list({sym})))), "***> CLOSE: arg not a stream.\n");
  EXPECT_STREQ(host_ptr(str::chars(close(NIL))), "***> close: NIL argument list.\n");
  // A bare number is refused too: CLOSE wants the symbol that OPEN gave, not a slot number.
  EXPECT_STREQ(host_ptr(str::chars(close(list({mkinteger(3)})))), "***> CLOSE: arg not a stream.\n");
}

}  // namespace
