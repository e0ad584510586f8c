// The fuzz targets' machine: the snapshot, the early ends of an input, and
// the replay program.
#include "fuzz_machine.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "builtins/vkinit_text.h"
#include "core/staticdata.h"
#include "dos/context.h"
#include "dos/dos.h"
#include "dos/nativestack.h"
#include "dos/testhooks.h"
#include "eval/frames.h"
#include "loader/loader.h"
#include "memory/cells.h"
#include "reader/load.h"
#include "streams/streams.h"
#include "support/tempdir.h"
#include "symbols/strings.h"
#include "symbols/symtab.h"
#include "symbols/sysatoms.h"
#include "toplevel/startup.h"

namespace fuzz {

namespace {

uint16_t g_loader_psp = 0x1000, g_top = 0xA000;
bool g_every_end = false;
const char* const VKINIT = "vkinit.l";

std::vector<uint8_t> g_snapshot;
NativeCtx g_abandon;
void (*g_fn)() = nullptr;

void keys_exhausted() { ctx_resume(&g_abandon); }

// The program would end: an exhausted resource ends the input, anything
// else (a damaged structure, a bad frame) is a finding.
void terminated(uint8_t) {
  std::string out = dos::test::take_output();
  size_t line = out.rfind("***> ");
  std::string last = line == std::string::npos ? out : out.substr(line);
  if (g_every_end || last.find("out of") != std::string::npos ||
      last.find("exceeded maximum") != std::string::npos)
    ctx_resume(&g_abandon);
  std::fprintf(stderr, "the program ended: %s\n", last.c_str());
  std::abort();
}

Ref cons(Ref a, Ref b) {
  Ref n = popnode();
  set_car(n, a);
  set_cdr(n, b);
  return n;
}

bool g_builtins = false;

int boot(void*) {
  dos::test::boot_loader_machine(g_top, g_loader_psp);
  uint16_t avail = 0;
  uint16_t top = loader::measure_memory(g_loader_psp, &avail);
  if (loader::shrink_block(g_loader_psp) != 0) return 1;
  loader::write_commarea(g_loader_psp, top);
  if (dos::test::enter_program("") != 0) return 1;
  // Loading the program initialises its static data, as veskan's main
  // does (the top-level loop's state, which no loop here sets, is null).
  std::memset(&SD, 0, STATIC_BYTES);
  dos::test::capture_console(true);
  startup();
  if (g_builtins) {
    std::ofstream f(VKINIT, std::ios::binary);
    vkinit_lines([](const char* line, void* ctx) { *static_cast<std::ofstream*>(ctx) << line << '\n'; },
                 &f);
    f.close();
    if (loadfile(textstr(VKINIT), 0) != T) return 1;
  } else {
    INITOTHR();
    INITKEYS();
    INITLKEY();
    INITTYPE();
  }
  Ref hook = LOOKSYM("ERRHOOK"), m = LOOKSYM("M");
  atom::set_function(hook, cons(ressym(RS_LAMBDA), cons(cons(m, NIL), cons(m, NIL))));
  clear_active(atom::function(hook));
  SD.sys.status[ST_ERROR_HOOK] = hook;
  SD.ev.argtop = SD.ev.argbase;
  return 0;
}

int run_input(void*) {
  Ref frames = SD.ev.topframe;
  if (CTX_RECORD(&g_abandon) == 0) g_fn();
  // (A damaged stack, which a restored image may leave, is left as it is:
  // the next input starts from the snapshot.)
  while (SD.ev.topframe != frames && SD.ev.topframe != NULLREF)
    if (!POPFRAME()) break;
  for (int i = 1; i < STREAM_SLOTS; i++) closestrm(i);
  return 0;
}

void run_file(const std::string& path, int (*target)(const uint8_t*, size_t)) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  target(bytes.data(), bytes.size());
}

}  // namespace

void accept_every_end() { g_every_end = true; }

void abandon_input() { ctx_resume(&g_abandon); }

void setup(bool builtins, uint16_t top, uint16_t loader_psp) {
  if (!g_snapshot.empty()) return;
  g_top = top;
  g_loader_psp = loader_psp;
  if (!enter_temp_dir("vkfuzz")) std::abort();
  nstack_map();
  dos::test::on_keys_exhausted(keys_exhausted);
  g_builtins = builtins;
  if (nstack_run(boot, nullptr) != 0) std::abort();
  dos::test::on_terminate(terminated);
  dos::test::take_output();
  g_snapshot.assign(arena_at(0), arena_at(0) + ARENA_SIZE);
}

void begin_input(const char* file, const uint8_t* data, size_t size) {
  std::memcpy(arena_at(0), g_snapshot.data(), g_snapshot.size());
  dos::test::feed_keys("");  // a break loop finds no keys and ends the input
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void run(void (*fn)()) {
  g_fn = fn;
  nstack_run(run_input, nullptr);
  std::string screen = dos::test::take_output();
  if (std::getenv("VESKAN_FUZZ_SCREEN")) std::fputs(screen.c_str(), stderr);  // what an input showed
}

int replay(int argc, char** argv, int (*target)(const uint8_t*, size_t)) {
  // The names first: the machine works in a folder of its own.
  std::vector<std::string> names;
  for (int i = 1; i < argc; i++) {
    char* full = realpath(argv[i], nullptr);
    if (!full) continue;
    std::string path = full;
    std::free(full);
    DIR* d = opendir(path.c_str());
    if (!d) {
      names.push_back(path);
      continue;
    }
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(path + "/" + e->d_name);
    closedir(d);
  }
  int n = 0;
  for (const std::string& name : names) {
    run_file(name, target);
    n++;
  }
  std::printf("replayed %d inputs\n", n);
  return 0;
}

}  // namespace fuzz
