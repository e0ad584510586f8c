// The loader's steps, in the order vkload runs them.
#include "loader/loader.h"
#include <cstdio>
#include <cstring>
#include "dos/dos.h"
#include "core/layout.h"
#include "core/version.h"

namespace loader {

namespace {
constexpr uint16_t FIRST_TRY = 0x2000, STEP = 0x100;
constexpr int CMD_BYTES = 80;       // the command string buffer
constexpr int PROGRAM_MAX = 40;     // program name part of it
const char CONSOLE_ARG[] = "CONSOLE";

// Console output, one character at a time; a line feed gets a carriage return.
void say(const char* text) {
  for (const char* p = text; *p; p++) {
    dos::display_char(uint8_t(*p));
    if (*p == '\n') dos::display_char('\r');
  }
}

int fail(const char* text) {
  say(text);
  return 1;
}

// The byte count as a decimal number followed by one blank, then the text
// (which itself begins with a blank).
void say_bytes(uint16_t paras, const char* rest) {
  char num[16];
  std::snprintf(num, sizeof num, "%ld ", long(uint32_t(paras) * 16));
  say(num);
  say(rest);
}

const char USAGE[] =
    "usage: vkload [IMAGE]\n"
    "Starts the VESKAN interpreter: without IMAGE it reads vkinit.l, with\n"
    "IMAGE it continues the run that SAVE wrote into that virtual image.\n"
    "  vkload --help      prints this text\n"
    "  vkload --version   prints the version line\n";

// --help and --version as the first argument answer at once, before the
// machine is measured; no image can be named so.
bool answers_option(const char* arg) {
  if (std::strcmp(arg, "--help") == 0) {
    say(USAGE);
    return true;
  }
  if (std::strcmp(arg, "--version") == 0) {
    say(VERSION_LINE);
    return true;
  }
  return false;
}

bool file_exists(const char* name) {
  uint16_t h;
  if (dos::open(name, 0, &h) != dos::E_OK) return false;
  dos::close(h);
  return true;
}

// Starts the program named by the command string with the rest as its
// tail. The program is looked for beside vkload, without its DOS extension.
// The result is the program's own exit code, so that a script sees how the
// interpreter ended: 128 + the signal's number when a signal ended it
// (after a line naming the signal), 1 when it could not be started.
int run(const char* cmd) {
  const char* cannot = "***> VKLOAD: unable to execute VESKAN.\n";
  const char* blank = std::strchr(cmd, ' ');
  size_t n = blank ? size_t(blank - cmd) : std::strlen(cmd);
  if (n > PROGRAM_MAX) n = PROGRAM_MAX;
  char name[PROGRAM_MAX + 1];
  std::memcpy(name, cmd, n);
  name[n] = 0;
  if (char* dot = std::strrchr(name, '.')) *dot = 0;
  char path[4096];
  if (!dos::beside_executable(name, path, sizeof path)) return fail(cannot);
  uint8_t tail[CMD_BYTES + 2];
  const char* rest = blank ? blank + 1 : "";
  size_t len = std::strlen(rest);
  tail[0] = uint8_t(len);
  std::memcpy(tail + 1, rest, len);
  tail[1 + len] = '\r';
  if (dos::exec(path, tail) != dos::E_OK) return fail(cannot);
  if (int sig = dos::child_signal()) {
    char line[160];
    std::snprintf(line, sizeof line, "***> VKLOAD: VESKAN ended by signal %d (%s).\n", sig,
                  dos::signal_name(sig));
    say(line);
  }
  return dos::child_exit_code();
}
}  // namespace

uint16_t measure_memory(uint16_t psp, uint16_t* avail) {
  uint16_t largest = 0;
  for (uint32_t size = FIRST_TRY; size <= 0xFFFF; size += STEP)
    if (dos::resize_block(psp, uint16_t(size), &largest) != dos::E_OK) break;
  *avail = largest;
  uint32_t top = uint32_t(psp) + largest;
  return uint16_t(top > 0xFFFF ? 0xFFFF : top);
}

uint16_t low_segments(uint16_t psp) {
  uint32_t start = uint32_t(psp) + LOADER_OWN_PARAS;
  return start >= COMM_PARA ? 0 : uint16_t((COMM_PARA - start) / SEG_PARAS);
}

uint16_t shrink_block(uint16_t psp) {
  uint16_t largest;
  return dos::resize_block(psp, uint16_t(LOADER_END_PARA - psp), &largest);
}

void write_commarea(uint16_t psp, uint16_t top) {
  Ref ca = comm::AREA;
  wr32(ca, comm::LOADER_PSP, mkref(psp, 0));
  wr16(ca, comm::LOADER_SIZE, uint16_t(LOADER_END_PARA - psp));
  wr16(ca, comm::TOP, top);
  wr16(ca, comm::LOW_SEGS, low_segments(psp));
  for (uint32_t off = comm::SWAP_HANDLE; off < comm::CHECKSUM; off += 2) wr16(ca, off, 0);
  integset(ca, comm::BYTES);
}

int vkload(int argc, char** argv) {
  if (argc > 1 && answers_option(argv[1])) return 0;
  uint16_t psp = dos::psp(), avail = 0;
  uint16_t top = measure_memory(psp, &avail);
  if (top < MIN_TOP_PARA) return fail("***> VKLOAD: memory control blocks bashed, or not enough RAM.\n");
  say_bytes(top, " (decimal) bytes of RAM in system\n");
  say_bytes(avail, " (decimal) bytes available to VESKAN\n\n");
  if (psp > LOADER_PSP_MAX) return fail("***> VKLOAD: load address too high. aborting...\n");
  if (shrink_block(psp) != dos::E_OK) return fail("***> VKLOAD: unable to allocate enough RAM.\n");
  write_commarea(psp, top);

  char cmd[CMD_BYTES] = "veskan.exe ";
  for (int i = 1; i < argc; i++) {
    if (std::strlen(cmd) + 1 + std::strlen(argv[i]) >= sizeof cmd)
      return fail("***> VKLOAD: command line too long.\n");
    std::strcat(cmd, " ");
    std::strcat(cmd, argv[i]);
    if (std::strcmp(argv[i], CONSOLE_ARG) != 0 && !file_exists(argv[i]))
      return fail("***> VKLOAD: can't find virtual image file.\n");
  }
  return run(cmd);
}

}  // namespace loader
