// The shell escape: which segments are moved or written to the swap file
// for each layout of the high area, that every segment in use comes back
// byte for byte although the command's memory really was overwritten, the
// refusals that lose nothing, and the command line built from COMSPEC.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "dos/dos.h"
#include "dos/testhooks.h"
#include "memory/cells.h"
#include "memory/segments.h"
#include "shell/shell.h"
#include "support/lisp.h"
#include "core/staticdata.h"

namespace {

const char LENT[] = "<lent to shell> ";  // what dos/ writes over lent memory

std::string file_text(const char* name) {
  std::ifstream f(name);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool exists(const char* name) { return access(name, F_OK) == 0; }

// Every segment in use (low and high area), as bytes.
std::vector<std::string> used_segments() {
  std::vector<std::string> segs;
  for (int i = 0; i < SD.mem.nsegs; i++) {
    if (seg_type(i) == SEG_UNALLOC) continue;
    segs.emplace_back(reinterpret_cast<const char*>(host_ptr(P(seg_base(i)))), SEG_BYTES);
  }
  return segs;
}

// Data in node and hunk segments: a long list and strings of a thousand
// characters, and what shows them (the list's sum walks every cell).
const char* DATA =
    "(PUTD (QUOTE SUM) (QUOTE (LAMBDA (X &AUX (S 0))"
    "  (BLOCK NIL (LOOP (COND ((NULL X) (RETURN S))) (SETQ S (+ S (CAR X)) X (CDR X)))))))\n"
    "(SETQ N 0 BIG NIL STRS NIL)\n"
    "(BLOCK NIL (LOOP (COND ((= N 1000) (RETURN))) (SETQ BIG (CONS N BIG) N (+ N 1))))\n"
    "(SETQ W \"A string of forty characters in a hunk.\")\n"
    "(BLOCK NIL (LOOP (COND ((= N 1008) (RETURN)))"
    "  (SETQ STRS (CONS (PRNTSTR (LIST N W W W W W W W W W W W W W W W W W W W W W W W W)) STRS)"
    "   N (+ N 1))))\n";
const char* SHOW = "(SUM BIG)\nSTRS\n";

// Boots a machine of that profile with the data in place; what SHOW shows.
std::string boot_with_data(MachineProfile profile = {}) {
  lisp_boot(profile);
  lisp_eval(DATA);
  unlink("seen");
  std::string data = lisp_eval(SHOW);
  EXPECT_NE(data.find("499500"), std::string::npos) << data;
  return data;
}

uint16_t block_end() { return uint16_t(INTERP_PSP_PARA + rd16(comm::AREA, comm::INTERP_SIZE)); }

struct Escape {
  const char* command;
  uint16_t paras;
  Ref result;
};

// OS_EXEC on the interpreter's stack; the screen it printed.
std::string run_escape(Escape& e) {
  lisp_call([](void* p) {
    Escape* x = static_cast<Escape*>(p);
    x->result = OS_EXEC(x->command, x->paras);
  }, &e);
  return lisp_screen();
}

// The command reports the swap file it finds (its size, or "none").
const char* REPORT = "if [ -f mirvant.swp ]; then wc -c <mirvant.swp; else echo none; fi >seen";

enum Path { MOVED, TOP_RUN, BOTH_RUNS, EXHAUSTED };

struct LayoutCase {
  const char* name;
  MachineProfile profile;
  bool exhaust;  // carve every free segment before the escape
  // The request, from the cursors as they stand before the escape.
  uint16_t (*paras)(const MemoryState&);
  Path path;
  int swapped_segments;  // for EXHAUSTED: segments the file must hold
};

uint16_t default_request(const MemoryState&) { return SHELL_DEFAULT_PARAS; }
// The free middle exactly as large as the request: too small to move into.
uint16_t middle_size(const MemoryState& m) { return uint16_t((m.hightop - m.highlow) * 256); }
// One segment more than lies above the bottom run: it reaches into it.
uint16_t into_bottom(const MemoryState& m) { return uint16_t((m.highlast - m.highlow + 1) * 256); }
uint16_t one_segment(const MemoryState&) { return 256; }
uint16_t just_over_one(const MemoryState&) { return 257; }
uint16_t none(const MemoryState&) { return 0; }

const LayoutCase LAYOUTS[] = {
    {"free middle large enough", {}, false, default_request, MOVED, 0},
    {"free middle too small", {}, false, middle_size, TOP_RUN, 0},
    {"request reaching the node segments", {}, false, into_bottom, BOTH_RUNS, 0},
    {"no low area, default request", {0x7000, 0x1500}, false, default_request, BOTH_RUNS, 0},
    {"exhausted, 256 paragraphs", {0x5000, 0x1000}, true, one_segment, EXHAUSTED, 1},
    {"exhausted, 257 paragraphs", {0x5000, 0x1000}, true, just_over_one, EXHAUSTED, 2},
    {"exhausted, nothing asked", {0x5000, 0x1000}, true, none, EXHAUSTED, 0},
};

}  // namespace

TEST(ShellEscape, EverySegmentComesBackFromWhereverItWent) {
  for (const LayoutCase& c : LAYOUTS) {
    SCOPED_TRACE(c.name);
    const std::string data = boot_with_data(c.profile);
    if (c.exhaust) allocseg(SEG_NODES, 200);
    const MemoryState& m = SD.mem;
    ASSERT_EQ(c.exhaust, m.hightop < 0);
    int hightop = m.hightop, highlow = m.highlow;
    const std::vector<std::string> before = used_segments();
    Escape e{REPORT, c.paras(m), NULLREF};
    EXPECT_EQ(run_escape(e), "");
    EXPECT_EQ(e.result, T);

    int segs = 0;
    switch (c.path) {
      case MOVED: segs = -1; break;
      case TOP_RUN: segs = m.highlast - hightop + 1; break;
      case BOTH_RUNS: segs = m.highlast - hightop + 1 + highlow - m.highfirst; break;
      case EXHAUSTED: segs = c.swapped_segments; break;
    }
    EXPECT_EQ(file_text("seen"), segs < 0 ? "none\n" : std::to_string(segs * 4096) + "\n");
    EXPECT_FALSE(exists("mirvant.swp"));
    EXPECT_EQ(rd16(comm::AREA, comm::SWAPPED), c.path == MOVED ? 0 : 1);
    EXPECT_EQ(rd16(comm::AREA, comm::LOW_RUN_SWAPPED), 0);
    EXPECT_EQ(rd16(comm::AREA, comm::TOP_RUN_SWAPPED), 0);
    EXPECT_EQ(integchk(comm::AREA, comm::BYTES), 1);
    EXPECT_EQ(m.hightop, hightop);
    EXPECT_EQ(m.highlow, highlow);
    // Everything in use is back, although the command's memory was lent
    // out: its last paragraph, above every segment, still shows it.
    EXPECT_TRUE(used_segments() == before);
    if (e.paras) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(host_ptr(P(mkref(uint16_t(block_end() - 1), 0)))), 16), LENT);
    }
    lisp_eval("(GC)");
    EXPECT_EQ(lisp_eval(SHOW), data);
  }
}

namespace {

struct RefusalCase {
  const char* name;
  MachineProfile profile;
  const char* command;
  uint16_t paras;
  bool swapfile_blocked;  // a directory stands where the swap file goes
  const char* screen;
};

const RefusalCase REFUSALS[] = {
    {"more than the high area", {0x5000, 0x1000}, "echo ran >seen", SHELL_DEFAULT_PARAS, false,
     "***> SHELL: unable to allocate enough RAM.\n"},
    {"every paragraph asked for", {}, "echo ran >seen", 0xFFFF, false,
     "***> SHELL: unable to allocate enough RAM.\n"},
    {"swap file cannot be made", {0x7000, 0x1500}, "echo ran >seen", SHELL_DEFAULT_PARAS, true,
     "***> OS_EXEC: can't create swap file.\n***> SHELL: unable to allocate enough RAM.\n"},
    {"command too long for DOS", {},
     "echo ran >seen; : xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
     SHELL_DEFAULT_PARAS, false, ""},
};

}  // namespace

// A refused escape hands no memory to the command, runs nothing and loses
// nothing.
TEST(ShellEscape, RefusalsLoseNothing) {
  for (const RefusalCase& c : REFUSALS) {
    SCOPED_TRACE(c.name);
    const std::string data = boot_with_data(c.profile);
    if (c.swapfile_blocked) {
      ASSERT_EQ(mkdir("mirvant.swp", 0755), 0);
    }
    const std::vector<std::string> before = used_segments();
    uint16_t size = rd16(comm::AREA, comm::INTERP_SIZE);
    Escape e{c.command, c.paras, NULLREF};
    EXPECT_EQ(run_escape(e), c.screen);
    EXPECT_EQ(e.result, NIL);
    EXPECT_FALSE(exists("seen"));
    EXPECT_TRUE(used_segments() == before);
    EXPECT_EQ(rd16(comm::AREA, comm::LOW_RUN_SWAPPED), 0);
    EXPECT_EQ(rd16(comm::AREA, comm::TOP_RUN_SWAPPED), 0);
    EXPECT_EQ(integchk(comm::AREA, comm::BYTES), 1);
    EXPECT_EQ(rd16(mkref(INTERP_MCB_PARA, 0), 3), size) << "the block is not left shrunk";
    if (c.swapfile_blocked) {
      struct stat st;
      EXPECT_TRUE(stat("mirvant.swp", &st) == 0 && S_ISDIR(st.st_mode));
      rmdir("mirvant.swp");
    } else {
      EXPECT_FALSE(exists("mirvant.swp"));
    }
    lisp_eval("(GC)");
    EXPECT_EQ(lisp_eval(SHOW), data);
  }
}

TEST(ShellEscape, NoEscapeBeforeTheMemoryPreset) {
  ASSERT_TRUE(boot_machine());
  dos::test::capture_console(true);
  EXPECT_EQ(clrspace(256), 0);
  EXPECT_EQ(lisp_screen(), "***> clrspace(): prstmem() has not been called.\n");
}

// The command processor is COMSPEC from the environment block: with "/c"
// (which reaches a POSIX shell as "-c") and the command, or alone for an
// empty command; one DOS cannot start gives NIL after the memory is back.
TEST(ShellEscape, CommandLineFromComspec) {
  std::ofstream("cs") << "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >>args\n";
  ASSERT_EQ(chmod("cs", 0755), 0);
  const std::string script = "./cs";
  struct Case {
    std::string comspec;
    const char* command;
    Ref result;
    const char* args;  // what the script recorded, "" when it did not run
  };
  const Case cases[] = {
      {script, "", T, "\n"},
      {script, "echo a  b", T, "[-c][echo a  b]\n"},
      {"./no-such-processor", "echo a", NIL, ""},
      {"/" + std::string(41, 'p'), "echo a", NIL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comspec + " with [" + c.command + "]");
    unlink("args");
    setenv("COMSPEC", c.comspec.c_str(), 1);
    const std::string data = boot_with_data();
    Ref found = envlookup("COMSPEC=");
    ASSERT_NE(found, NULLREF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(host_ptr(P(found)))), c.comspec);
    EXPECT_EQ(envlookup("comspec="), NULLREF) << "names are case-sensitive";
    const std::vector<std::string> before = used_segments();
    Escape e{c.command, SHELL_DEFAULT_PARAS, NULLREF};
    EXPECT_EQ(run_escape(e), "");
    EXPECT_EQ(e.result, c.result);
    EXPECT_EQ(file_text("args"), c.args);
    EXPECT_TRUE(used_segments() == before);
    EXPECT_EQ(lisp_eval(SHOW), data);
  }
  unsetenv("COMSPEC");
}
