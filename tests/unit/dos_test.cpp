// The simulated PC's DOS services: memory blocks, files by handle, the
// console's key translation, the environment block, EXEC, interrupt 23h.
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include "dos/dos.h"
#include "dos/nativestack.h"
#include "dos/testhooks.h"
#include "core/layout.h"
#include "support/machine.h"
#include "support/tempdir.h"

namespace {

// ---- Machine and memory blocks ------------------------------------------

TEST(Machine, UnwrittenMemoryHoldsLeftoverBytes) {
  dos::test::boot_loader_machine(0xA000, 0x1000);
  // The communication area of a machine on which vkload did not run.
  EXPECT_EQ(integchk(comm::AREA, comm::BYTES), 0);
  const uint8_t* p = para_ptr(0x5000);
  EXPECT_NE(p[0], 0);
  EXPECT_EQ(std::memcmp(p, p + 1, 255), 0) << "leftover bytes are a fixed pattern";
  // Whatever was there before the boot is gone.
  para_ptr(0x5000)[0] = 0;
  dos::test::boot_loader_machine(0xA000, 0x1000);
  EXPECT_EQ(para_ptr(0x5000)[0], p[1]);
}

TEST(Machine, ForkedChildWritesItsOwnCopy) {
  ASSERT_TRUE(boot_machine());
  wr16(comm::AREA, comm::TOP, 0xA000);
  EXPECT_EXIT(
      {
        wr16(comm::AREA, comm::TOP, 0x1234);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(rd16(comm::AREA, comm::TOP), 0xA000) << "a death test leaves the machine alone";
}

TEST(Machine, ProgramBlockReachesTheTop) {
  dos::test::boot_loader_machine(0x8000, 0x0800);
  EXPECT_EQ(dos::psp(), 0x0800);
  EXPECT_EQ(dos::top_of_memory(), 0x8000);
  const uint8_t* mcb = para_ptr(0x07FF);
  EXPECT_EQ(mcb[0], 'Z');
  EXPECT_EQ(mcb[1] | mcb[2] << 8, 0x0800);  // owner: the program itself
  EXPECT_EQ(mcb[3] | mcb[4] << 8, 0x8000 - 0x0800);
  const uint8_t* psp = para_ptr(0x0800);
  EXPECT_EQ(psp[0], 0xCD);
  EXPECT_EQ(psp[0x80], 0);
  EXPECT_EQ(psp[0x81], '\r');
}

struct ResizeStep {
  uint16_t paras;
  uint16_t rc;
  uint16_t largest;  // checked when rc != 0
};

// Loader block at 0x1000 on a 640 KB machine: 0x9000 paragraphs to the top.
TEST(ResizeBlock, DosSemantics) {
  dos::test::boot_loader_machine(0xA000, 0x1000);
  const ResizeStep steps[] = {
      {0x2000, 0, 0},                   // shrink
      {0x2100, 0, 0},                   // grow into the free block after it
      {0x9000, 0, 0},                   // exactly all there is
      {0x9001, dos::E_NO_MEMORY, 0x9000},  // refusal reports the largest
      {0x0800, 0, 0},                   // shrink again
      {0x9100, dos::E_NO_MEMORY, 0x9000},  // the free blocks were joined
      {0x0800, 0, 0},                   // same size: nothing changes
      {0x0000, 0, 0},                   // down to nothing
      {0x9000, 0, 0},
  };
  for (const ResizeStep& s : steps) {
    SCOPED_TRACE(s.paras);
    uint16_t largest = 0xEEEE;
    EXPECT_EQ(dos::resize_block(0x1000, s.paras, &largest), s.rc);
    if (s.rc) {
      EXPECT_EQ(largest, s.largest);
    }
  }
}

TEST(ResizeBlock, RefusalLeavesTheBlockAsItWas) {
  dos::test::boot_loader_machine(0xA000, 0x1000);
  uint16_t largest;
  ASSERT_EQ(dos::resize_block(0x1000, 0x3000, &largest), 0);
  EXPECT_EQ(dos::resize_block(0x1000, 0xF000, &largest), dos::E_NO_MEMORY);
  // The free block after it still starts where the shrink left it.
  const uint8_t* free_mcb = para_ptr(0x4000);
  EXPECT_EQ(free_mcb[0], 'Z');
  EXPECT_EQ(free_mcb[1] | free_mcb[2] << 8, 0);
  EXPECT_EQ(free_mcb[3] | free_mcb[4] << 8, 0xA000 - 0x4001);
}

TEST(ResizeBlock, BadBlocksAndBrokenChains) {
  dos::test::boot_loader_machine(0xA000, 0x1000);
  uint16_t largest;
  EXPECT_EQ(dos::resize_block(0x1234, 0x100, &largest), dos::E_BAD_BLOCK);  // not a block
  ASSERT_EQ(dos::resize_block(0x1000, 0x100, &largest), 0);
  EXPECT_EQ(dos::resize_block(0x1101, 0x100, &largest), dos::E_BAD_BLOCK);  // a free one
  para_ptr(0x1100)[0] = 'X';  // a stray write over the next MCB
  EXPECT_EQ(dos::resize_block(0x1000, 0x200, &largest), dos::E_MCB_DESTROYED);
}

TEST(Machine, VeskanIsLoadedRightAfterTheLoader) {
  ASSERT_TRUE(boot_machine({0xA000, 0x1000}, " IMG CONSOLE"));
  const uint8_t* psp = para_ptr(INTERP_PSP_PARA);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(psp + 0x81), psp[0x80]), " IMG CONSOLE");
  EXPECT_EQ(psp[0x81 + psp[0x80]], '\r');
  EXPECT_EQ(psp[0x16] | psp[0x17] << 8, 0x1000);  // parent: the loader
  // veskan's block can end 110 paragraphs below the top (its environment
  // lies above), as the memory preset needs.
  uint16_t largest;
  EXPECT_EQ(dos::resize_block(INTERP_PSP_PARA, 0xA000 - INTERP_PSP_PARA - 110, &largest), 0);
}

TEST(Machine, LentMemoryIsOverwritten) {
  dos::test::boot_loader_machine(0xA000, 0x1000);
  std::memset(para_ptr(0x6000), 'a', 3 * 16);
  dos::lend_memory(0x6001, 0x6002);
  EXPECT_EQ(para_ptr(0x6000)[15], 'a');
  EXPECT_NE(para_ptr(0x6001)[0], 'a');
  EXPECT_NE(para_ptr(0x6001)[0], para_ptr(0x5000)[0]) << "lent memory differs from leftover bytes";
  EXPECT_EQ(para_ptr(0x6002)[0], 'a');
}

TEST(Environment, BlockHoldsComspec) {
  setenv("VESKAN_DOS_TEST", "value=with=signs", 1);
  char buf[64];
  ASSERT_TRUE(boot_machine());
  ASSERT_EQ(dos::getenv("COMSPEC", buf, sizeof buf), 1);
  const char* host = std::getenv("COMSPEC");
  EXPECT_STREQ(buf, host ? host : "/bin/sh");
  // The loader's block holds the whole host environment (veskan's copy
  // keeps what fits in 1 KB, COMSPEC first).
  dos::test::boot_loader_machine(0xA000, 0x1000);
  ASSERT_EQ(dos::getenv("VESKAN_DOS_TEST", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "value=with=signs");
  ASSERT_EQ(dos::getenv("VESKAN_DOS_TEST", buf, 6), 1);
  EXPECT_STREQ(buf, "value");
  EXPECT_EQ(dos::getenv("VESKAN_DOS", buf, sizeof buf), 0);  // a prefix is no name
  EXPECT_EQ(dos::getenv("NO_SUCH_VARIABLE_HERE", buf, sizeof buf), 0);
}

// ---- Files ---------------------------------------------------------------------

class Files : public testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("vkdos");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(getcwd(old, sizeof old), old);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(old), 0);
    std::system(("rm -rf " + dir).c_str());
  }
  std::string dir;
  char old[4096];
};

TEST_F(Files, WriteSeekReadRoundTrip) {
  uint16_t h, n;
  ASSERT_EQ(dos::create("DATA.TXT", &h), 0);
  EXPECT_GE(h, 5) << "0-4 are the standard devices";
  ASSERT_EQ(dos::write(h, "hello world", 11, &n), 0);
  EXPECT_EQ(n, 11);
  uint32_t pos;
  ASSERT_EQ(dos::seek(h, -5, 2, &pos), 0);
  EXPECT_EQ(pos, 6u);
  char buf[16] = {};
  ASSERT_EQ(dos::read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_EQ(dos::read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 0) << "end of file reads nothing";
  EXPECT_EQ(dos::seek(h, 0, 3, &pos), dos::E_INVALID_FUNCTION);
  ASSERT_EQ(dos::close(h), 0);
  // Create truncates.
  ASSERT_EQ(dos::create("DATA.TXT", &h), 0);
  ASSERT_EQ(dos::seek(h, 0, 2, &pos), 0);
  EXPECT_EQ(pos, 0u);
  dos::close(h);
}

// As on DOS: the lowest free handle, the same numbers in every run, and a
// closed handle is dead until an open gets it again. A full table refuses
// an open before any file is made.
TEST_F(Files, HandlesAreTheLowestFree) {
  uint16_t a, b, c, n;
  ASSERT_EQ(dos::create("a", &a), 0);
  EXPECT_EQ(a, 5) << "0-4 are the standard devices";
  ASSERT_EQ(dos::create("b", &b), 0);
  EXPECT_EQ(b, 6);
  ASSERT_EQ(dos::close(a), 0);
  char ch;
  EXPECT_EQ(dos::read(a, &ch, 1, &n), dos::E_BAD_HANDLE);
  EXPECT_EQ(dos::write(a, "x", 1, &n), dos::E_BAD_HANDLE);
  EXPECT_EQ(dos::close(a), dos::E_BAD_HANDLE);
  EXPECT_EQ(dos::seek(a, 0, 0, nullptr), dos::E_BAD_HANDLE);
  ASSERT_EQ(dos::open("b", 0, &c), 0);
  EXPECT_EQ(c, 5) << "the closed number comes first";
  dos::close(c);
  for (int i = 0; i < 100000; i++) {  // more than there are numbers
    ASSERT_EQ(dos::open("b", 0, &c), 0) << "open " << i;
    ASSERT_EQ(dos::close(c), 0);
  }
  std::vector<uint16_t> held;
  while (dos::open("b", 0, &c) == 0) held.push_back(c);
  EXPECT_EQ(held.size(), 63u) << "64 files at a time, b among them";
  EXPECT_EQ(dos::create_new("never", &c), dos::E_TOO_MANY_OPEN);
  EXPECT_EQ(access("never", F_OK), -1) << "a refused create makes no file";
  for (uint16_t h : held) dos::close(h);
  dos::close(b);
}

// A temporary file goes when the program ends, by Ctrl-C (DOS's own
// handler) or by a signal, unless it was renamed or deleted before; a kept
// file stays. (An exit, which the test's folder would not survive, is the
// script tests' part.)
TEST_F(Files, TemporaryFilesGoOnTheWayOut) {
  dos::test::boot_loader_machine(0xA000, 0x1000);  // the signal handlers
  uint16_t h;
  ASSERT_EQ(dos::create_new("kept", &h), 0);
  dos::close(h);
  ASSERT_EQ(dos::create_new("T1.$$$", &h, dos::Lifetime::TEMPORARY), 0);
  dos::close(h);
  ASSERT_EQ(dos::create_new("T2.$$$", &h, dos::Lifetime::TEMPORARY), 0);
  dos::close(h);
  ASSERT_EQ(dos::rename("T2.$$$", "renamed"), 0);
  ASSERT_EQ(dos::create("T3.$$$", &h, dos::Lifetime::TEMPORARY), 0);
  dos::close(h);
  ASSERT_EQ(dos::unlink("T3.$$$"), 0);
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  ASSERT_EQ(::chdir("sub"), 0);
  ASSERT_EQ(dos::create_new("T4.$$$", &h, dos::Lifetime::TEMPORARY), 0);
  ASSERT_EQ(::chdir(".."), 0) << "the names are kept as full paths";
  EXPECT_EXIT(raise(SIGINT), testing::ExitedWithCode(1), "");
  EXPECT_EQ(access("T1.$$$", F_OK), -1);
  EXPECT_EQ(access("sub/T4.$$$", F_OK), -1);
  EXPECT_EQ(access("renamed", F_OK), 0);
  EXPECT_EQ(access("kept", F_OK), 0);
  ASSERT_EQ(dos::create_new("T5.$$$", &h, dos::Lifetime::TEMPORARY), 0);
  EXPECT_EXIT(raise(SIGTERM), testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(access("T5.$$$", F_OK), -1);
}

TEST_F(Files, ErrorsAsDosReportsThem) {
  uint16_t h;
  EXPECT_EQ(dos::open("missing", 0, &h), dos::E_FILE_NOT_FOUND);
  EXPECT_EQ(dos::open("nodir/file", 0, &h), dos::E_FILE_NOT_FOUND);
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  EXPECT_EQ(dos::open("sub", 0, &h), dos::E_ACCESS_DENIED) << "a directory is no file";
  EXPECT_EQ(dos::unlink("sub"), dos::E_ACCESS_DENIED);
  EXPECT_EQ(dos::unlink("missing"), dos::E_FILE_NOT_FOUND);
  EXPECT_EQ(dos::open("sub", 3, &h), dos::E_INVALID_ACCESS);
  ASSERT_EQ(dos::create_new("new", &h), 0);
  dos::close(h);
  EXPECT_EQ(dos::create_new("new", &h), dos::E_FILE_EXISTS);
  EXPECT_EQ(dos::create_new("NEW", &h), dos::E_FILE_EXISTS);
}

TEST_F(Files, DosNamesOnTheHost) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  uint16_t h, n;
  ASSERT_EQ(dos::create("C:sub\\Mixed.L", &h), 0);
  dos::write(h, "x", 1, &n);
  dos::close(h);
  EXPECT_EQ(access("sub/Mixed.L", F_OK), 0);
  // Existing files are found whatever the case of the name.
  ASSERT_EQ(dos::open("sub/MIXED.L", 0, &h), 0);
  dos::close(h);
  ASSERT_EQ(dos::create("sub/mixed.l", &h), 0);  // the same file, truncated
  dos::close(h);
  EXPECT_EQ(access("sub/mixed.l", F_OK), -1);
  EXPECT_EQ(dos::unlink("SUB/MIXED.L"), dos::E_FILE_NOT_FOUND) << "only the file name folds";
  EXPECT_EQ(dos::unlink("sub\\MIXED.L"), 0);
  EXPECT_EQ(access("sub/Mixed.L", F_OK), -1);
}

TEST_F(Files, CurrentDirectory) {
  EXPECT_EQ(dos::get_drive(), 2);
  char cwd[64];
  ASSERT_EQ(dos::get_cwd(0, cwd), 0);
  EXPECT_EQ(std::string("/") + cwd, [&] {
    std::string s = dir;
    for (char& c : s) c = c == '/' ? '\\' : c;
    s[0] = '/';
    return s;
  }());
  char other[64];
  EXPECT_EQ(dos::get_cwd(1, other), dos::E_INVALID_DRIVE);
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  ASSERT_EQ(dos::chdir("sub"), 0);
  char inner[64];
  ASSERT_EQ(dos::get_cwd(3, inner), 0);
  EXPECT_EQ(std::string(inner), std::string(cwd) + "\\sub");
  EXPECT_EQ(dos::chdir("nosuch"), dos::E_PATH_NOT_FOUND);
  // What get_cwd gave is where chdir goes back to.
  ASSERT_EQ(dos::chdir((std::string("\\") + cwd).c_str()), 0);
  char back[64];
  dos::get_cwd(0, back);
  EXPECT_STREQ(back, cwd);
  // Also from a directory whose name is longer than DOS can hold.
  std::string deep = dir + "/" + std::string(40, 'd') + "/" + std::string(40, 'e');
  ASSERT_EQ(std::system(("mkdir -p " + deep).c_str()), 0);
  ASSERT_EQ(::chdir(deep.c_str()), 0);
  ASSERT_EQ(dos::get_cwd(0, back), 0);
  EXPECT_LT(std::strlen(back), 64u);
  ASSERT_EQ(dos::chdir((std::string("\\") + back).c_str()), 0);
  char host[4096];
  ASSERT_NE(getcwd(host, sizeof host), nullptr);
  EXPECT_EQ(std::string(host), deep);
}

// ---- Programs ----------------------------------------------------------------------------

uint8_t* tail_of(const char* text) {
  static uint8_t t[130];
  t[0] = uint8_t(std::strlen(text));
  std::memcpy(t + 1, text, t[0]);
  t[1 + t[0]] = '\r';
  return t;
}

TEST_F(Files, ExecRunsCommandsAndWaits) {
  ASSERT_TRUE(boot_machine());
  EXPECT_EQ(dos::exec("/bin/sh", tail_of(" /c echo made >out.txt; exit 7")), 0);
  EXPECT_EQ(dos::child_exit_code(), 7);
  EXPECT_EQ(access("out.txt", F_OK), 0);
  EXPECT_EQ(dos::exec("/bin/sh", tail_of("/C")), 0) << "an empty command";
  EXPECT_EQ(dos::child_exit_code(), 0);
  // Plain arguments are passed one by one.
  EXPECT_EQ(dos::exec("/usr/bin/test", tail_of(" a = a")), 0);
  EXPECT_EQ(dos::child_exit_code(), 0);
  EXPECT_EQ(dos::exec("/usr/bin/test", tail_of(" a = b")), 0);
  EXPECT_EQ(dos::child_exit_code(), 1);
  EXPECT_EQ(dos::exec("no-such-program", tail_of("")), dos::E_FILE_NOT_FOUND);
  // The command used the free memory: what the interpreter released is lost.
  uint16_t largest;
  uint16_t size = 0xA000 - INTERP_PSP_PARA - 110;
  ASSERT_EQ(dos::resize_block(INTERP_PSP_PARA, size - 0x100, &largest), 0);
  uint8_t* released = para_ptr(uint16_t(INTERP_PSP_PARA + size - 0x80));
  std::memset(released, 'k', 16);
  EXPECT_EQ(dos::exec("/bin/true", tail_of("")), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(released), 16), "<lent to shell> ");
  EXPECT_EQ(dos::resize_block(INTERP_PSP_PARA, size, &largest), 0) << "the MCBs survive";
  // Commands started by veskan do not get its machine.
  EXPECT_EQ(dos::exec("/bin/sh", tail_of("/c test -z \"$VESKAN_PC_ARENA\"")), 0);
  EXPECT_EQ(dos::child_exit_code(), 0);
}

// A command gets the terminal in its ordinary mode and the program gets it
// back in raw mode afterwards, built on the mode from before the command,
// not on what the command left.
TEST_F(Files, ExecLendsTheTerminalAndTakesItBack) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(dup2(slave, 0), 0);
  termios t{};
  ASSERT_EQ(tcgetattr(0, &t), 0);
  ASSERT_TRUE((t.c_lflag & ICANON) && (t.c_oflag & OPOST));
  ASSERT_TRUE(boot_machine());
  ASSERT_EQ(::write(master, "k", 1), 1);
  EXPECT_EQ(dos::direct_input(), 'k');
  ASSERT_EQ(tcgetattr(0, &t), 0);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "raw while reading keys";
  EXPECT_EQ(dos::exec("/bin/sh", tail_of(" /c stty -a >modes; stty -opost -isig")), 0);
  std::ifstream f("modes");
  std::string modes, word;
  while (f >> word) modes += " " + word + " ";
  EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  ASSERT_EQ(tcgetattr(0, &t), 0);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "raw again";
  EXPECT_TRUE(t.c_oflag & OPOST) << "what the command changed is undone";
  EXPECT_TRUE(t.c_lflag & ISIG);
  close(slave);
  close(master);
}

TEST(Programs, BesideExecutable) {
  char path[4096];
  ASSERT_EQ(dos::beside_executable("vkinit.l", path, sizeof path), 1);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self);
  std::string s(self, size_t(n));
  EXPECT_EQ(std::string(path), s.substr(0, s.rfind('/') + 1) + "vkinit.l");
  EXPECT_EQ(dos::beside_executable("vkinit.l", path, 4), 0);
}

// ---- Console ---------------------------------------------------------------------------------

std::string keys_of(const std::string& fed, size_t count) {
  dos::test::feed_keys(fed);
  std::string got;
  for (size_t i = 0; i < count; i++) got += char(dos::direct_input());
  return got;
}

struct KeyCase {
  const char* name;
  std::string fed;
  std::string keys;
};

TEST(Console, KeysFromAPipe) {
  const KeyCase cases[] = {
      {"plain", "ab", "ab"},
      {"line feed is Enter", "a\nb", "a\rb"},
      {"CR LF is one Enter", "a\r\nb", "a\rb"},
      {"LF LF is two", "\n\n", "\r\r"},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", std::string("\0H\0P\0M\0K", 8)},
      {"application arrows", "\x1bOA", std::string("\0H", 2)},
      {"with modifiers", "\x1b[1;5C", std::string("\0M", 2)},
      {"editing keys", "\x1b[3~\x1b[2~\x1b[H\x1b[F", std::string("\0S\0R\0G\0O", 8)},
      {"function keys", "\x1bOP\x1b[15~\x1b[21~\x1b[24~",
       std::string("\0;\0?\0D\0\x86", 8)},
      {"lone escape", "\x1bq", "\x1bq"},
      {"unknown sequence", "\x1b[99~x", "\x1b[99~x"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(keys_of(c.fed, c.keys.size()), c.keys) << c.name;
}

// A last line without a line end still ends with Enter; then the end of
// input ends the program, with the status the program set for it.
TEST(Console, EndOfInputEndsTheProgram) {
  EXPECT_EXIT(
      {
        dos::test::feed_keys("x");
        if (dos::direct_input() != 'x' || dos::direct_input() != '\r') std::_Exit(9);
        dos::direct_input();
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        dos::test::feed_keys("x\n");
        dos::set_end_of_input_status([]() -> uint8_t { return 2; });
        if (dos::direct_input() != 'x' || dos::direct_input() != '\r') std::_Exit(9);
        dos::direct_input();
      },
      testing::ExitedWithCode(2), "");
}

TEST(Console, OutputIsRawAndStringsEndAtDollar) {
  dos::test::capture_console(true);
  dos::display_char('\n');
  dos::display_string("abc$def");
  dos::display_char(0);
  EXPECT_EQ(dos::test::take_output(), std::string("\nabc\0", 5));
  dos::test::capture_console(false);
}

int g_breaks = 0;
void count_break() { g_breaks++; }

TEST(Console, CtrlCRunsInterrupt23h) {
  dos::IntHandler dflt = dos::get_vector(0x23);
  EXPECT_NE(dflt, nullptr);
  dos::set_vector(0x23, count_break);
  EXPECT_EQ(dos::get_vector(0x23), count_break);
  ASSERT_TRUE(boot_machine());  // installs the signal handling
  raise(SIGINT);
  EXPECT_EQ(g_breaks, 1);
  dos::set_vector(0x23, dflt);
}

// ---- Native stack ------------------------------------------------------------------------

__attribute__((noinline)) int descend_until_short(int depth) {
  if (nstack_short()) return depth;
  volatile char frame[4096];
  frame[0] = char(depth);
  return descend_until_short(depth + 1) + (frame[0] - char(depth));
}

TEST(NativeStack, RunsThereUntilTheMarginIsReached) {
  int depth = nstack_run(
      [](void*) {
        uintptr_t sp = nstack_sp();
        if (sp < NSTACK_ADDR || sp >= NSTACK_TOP) return -1;
        // Nested runs stay on the same stack.
        if (nstack_run([](void*) { return 7; }, nullptr) != 7) return -2;
        return descend_until_short(0);
      },
      nullptr);
  // 64 MB of 4 KB frames, stopped 256 KB before the end.
  EXPECT_GT(depth, int((NSTACK_SIZE - NSTACK_MARGIN) / 8192));
  EXPECT_FALSE(nstack_short()) << "the host stack is never short";
}

}  // namespace
