// Fuzz target of the reader: any bytes, as the text of a source file, are
// read datum after datum the way LOAD reads them. Every input starts from
// the same snapshot of the machine (an interpreter after start-up with the
// system tables made), so runs do not depend on each other. The reader must
// end every input with a datum or a clean reader error; errors of the
// evaluator (reached through "#.") return their message through an error
// hook, and a break loop that wants keys ends the input.
//
// Built with clang as a libFuzzer target; with other compilers as a replay
// program that runs the target over the files named on its command line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "dos/context.h"
#include "dos/dos.h"
#include "dos/nativestack.h"
#include "dos/testhooks.h"
#include "eval/frames.h"
#include "loader/loader.h"
#include "memory/cells.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "symbols/symtab.h"
#include "symbols/sysatoms.h"
#include "core/staticdata.h"
#include "toplevel/startup.h"
#include "support/tempdir.h"

namespace {

constexpr uint16_t LOADER_PSP = 0x1000, TOP = 0xA000;
// Longer inputs could legitimately end the program: 256 nested RMACRO
// lists are fatal by design, and memory holds only some 40000 nodes.
constexpr size_t MAX_INPUT = 1024;
constexpr int MAX_DATA = 64;
const char* const INPUT_FILE = "fuzz.l";

std::vector<uint8_t> g_snapshot;
NativeCtx g_abandon;

void keys_exhausted() { ctx_resume(&g_abandon); }

Ref cons(Ref a, Ref b) {
  Ref n = popnode();
  set_car(n, a);
  set_cdr(n, b);
  return n;
}

// The machine as vkload leaves it for veskan, start-up, the system tables,
// and an error hook (LAMBDA (M) M) that hands errors back as values.
int boot(void*) {
  dos::test::boot_loader_machine(TOP, LOADER_PSP);
  uint16_t avail = 0;
  uint16_t top = loader::measure_memory(LOADER_PSP, &avail);
  if (loader::shrink_block(LOADER_PSP) != 0) return 1;
  loader::write_commarea(LOADER_PSP, top);
  if (dos::test::enter_program("") != 0) return 1;
  dos::test::capture_console(true);
  startup();
  INITOTHR();
  INITKEYS();
  INITLKEY();
  INITTYPE();
  Ref hook = LOOKSYM("ERRHOOK"), m = LOOKSYM("M");
  atom::set_function(hook, cons(ressym(RS_LAMBDA), cons(cons(m, NIL), cons(m, NIL))));
  clear_active(atom::function(hook));
  SD.sys.status[ST_ERROR_HOOK] = hook;
  return 0;
}

void setup_once() {
  if (!g_snapshot.empty()) return;
  if (!enter_temp_dir("vkfuzz")) std::abort();
  nstack_map();
  dos::test::on_keys_exhausted(keys_exhausted);
  if (nstack_run(boot, nullptr) != 0) std::abort();
  dos::test::take_output();
  g_snapshot.assign(arena_at(0), arena_at(0) + ARENA_SIZE);
}

// Reads the input file as LOAD does, without evaluating the data.
int read_all(void*) {
  int n = makestrm(INPUT_FILE);
  if (n == 0) return 0;
  wr16(streamref(n), fcb::LINENO, 0);
  Ref frames = SD.ev.topframe, argtop = SD.ev.argtop;
  if (CTX_RECORD(&g_abandon) == 0) {
    for (int i = 0; i < MAX_DATA; i++) {
      initstrm(n, INPUT_FILE);
      SD.sym.lexlevel = 0;
      Ref x = readstream(n);
      SD.sym.lexlevel = 0;
      SD.ev.argtop = argtop;
      if (tag(x) == TAG_NODE && car(x) == ressym(RS_FIN)) break;
    }
  }
  while (SD.ev.topframe != frames && SD.ev.topframe != NULLREF) POPFRAME();
  for (int i = 1; i < STREAM_SLOTS; i++) closestrm(i);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_INPUT) return 0;
  setup_once();
  std::memcpy(arena_at(0), g_snapshot.data(), g_snapshot.size());
  std::ofstream(INPUT_FILE, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                     std::streamsize(size));
  nstack_run(read_all, nullptr);
  dos::test::take_output();
  return 0;
}

#ifndef VESKAN_LIBFUZZER
// Replay: runs the target over every file named on the command line.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    std::ifstream f(argv[i], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("replayed %d inputs\n", argc - 1);
  return 0;
}
#endif
