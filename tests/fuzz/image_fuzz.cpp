// Fuzz target of RESTORE: real images, saved once per process by machines
// of several profiles in several states (at the top of a LOAD, inside a
// call and a LET, in a break loop), are damaged as the input's bytes say
// and restored. The bytes choose the image, then operations: flip, set or
// cut bytes in any region of the file (header, static data, stack region,
// segments, native stack and held slots), and rewrite a segment
// descriptor or a reference of the static data, optionally with the
// descriptor table's checksum and the header's hash made right again, so
// that the damage passes the checks before memory is touched and reaches
// the translation itself. A restored run goes on with what it saved: it
// walks its data, collects and prints, and reads the console, whose keys
// end the input. A restore may end through its messages (or a damaged
// structure's); it must never end by a signal, a sanitizer's report or a
// hang: a timer raises the keyboard-interrupt flag, so a restored run that
// loops is thrown out of at its next poll, and one that stops polling for
// half a second is a finding (see tick for a run that polls and goes on).
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/attention.h"
#include "core/staticdata.h"
#include "core/upcalls.h"
#include "dos/dos.h"
#include "dos/testhooks.h"
#include "fuzz_machine.h"
#include "image/header.h"
#include "reader/load.h"
#include "symbols/strings.h"

namespace {

constexpr size_t MAX_INPUT = 256;
constexpr size_t OP_BYTES = 5;  // operation, region or field, offset (2), value
const char* const INPUT_FILE = "fuzz.img";
const char* const SAVE_FILE = "save.l";

// The images, each saved by a machine of its own in a child process.
struct Base {
  uint16_t top, loader_psp;
  int state;  // 0 top of a LOAD, 1 inside a call and a LET, 2 a break loop
};
const Base BASES[] = {
    {0xA000, 0x1000, 0}, {0xA000, 0x1000, 1}, {0xA000, 0x1000, 2},
    {0x8000, 0x0400, 1},  // more low area, less memory
    {0x7000, 0x1500, 2},  // no low area
};
constexpr int NBASES = int(sizeof BASES / sizeof BASES[0]);
std::vector<std::vector<uint8_t>> g_images;

// The saved program: data of every kind, a function that walks it (run
// again by the restored run), and the save in the state asked for.
std::string save_program(int state, const std::string& image) {
  std::string p =
      "(STATUS 9 '%FUZZ-STOP)\n"
      "(SETQ L NIL N 0)\n"
      "(TAGBODY A (COND ((< N 300) (SETQ L (CONS N L) N (+ N 1)) (GO A))))\n"
      "(SETQ BIG (STRCAT\n";
  for (char c = 'a'; c < 'a' + 12; c++) p += "\"" + std::string(200, c) + "\"\n";
  p += "))\n"
       "(SETQ PAIRS (LIST (CONS 'A 1.5) (CONS \"s\" -2) (LIST 'Q '(1 . 2))))\n"
       "(PUTPROP 'P 'V 'K)\n"
       "(MD 'DIR)\n(CD 'DIR)\n(SETQQ INSIDE (X Y))\n(CD '/)\n"
       "(PUTD 'CHECK '(LAMBDA () (LIST (GC) (LENGTH L) (EQUAL L (COPY-TREE L)) (STRLEN BIG)"
       " (STRLEN (PRNTSTR PAIRS)) (PLIST 'P) (FLATSIZE L) (MAPCAR 'CAR PAIRS))))\n";
  const std::string save = "(SAVE \"" + image + "\")";
  switch (state) {
    case 0: p += "(CATCH '%FUZZ-STOP (LIST " + save + " (CHECK)))\n"; break;
    case 1:
      p += "(PUTD 'F '(LAMBDA (X) (LET ((Y (LIST X 'LOCAL \"text\"))) (LIST " + save + " Y (CHECK)))))\n";
      p += "(CATCH '%FUZZ-STOP (F 41))\n";
      break;
    default: p += "(STATUS 3 NIL)\n(CAR 5)\n"; break;  // the save is typed there
  }
  return p;
}

void load_save_program() { loadfile(textstr(SAVE_FILE), 0); }

std::vector<uint8_t> file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Each image by a machine of its profile, in a child (a process boots one
// machine), into dir.
void save_images(const std::string& dir) {
  for (int i = 0; i < NBASES; i++) {
    const std::string image = dir + "/base" + std::to_string(i) + ".img";
    pid_t pid = fork();
    if (pid == 0) {
      fuzz::setup(true, BASES[i].top, BASES[i].loader_psp);
      const std::string text = save_program(BASES[i].state, image);
      fuzz::begin_input(SAVE_FILE, reinterpret_cast<const uint8_t*>(text.data()), text.size());
      dos::test::feed_keys("(CATCH '%FUZZ-STOP (LIST (SAVE \"" + image + "\") (CHECK)))\n");
      fuzz::run(load_save_program);
      // The child's own folder goes; no exit handler of the fuzzer runs.
      std::error_code ignored;
      std::filesystem::path here = std::filesystem::current_path(ignored);
      std::filesystem::current_path("/", ignored);
      std::filesystem::remove_all(here, ignored);
      _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::abort();
    g_images.push_back(file_bytes(image));
    std::remove(image.c_str());
    if (g_images.back().size() <= image::SEGMENTS_AT) std::abort();  // no image written
  }
}

void setup() {
  if (!g_images.empty()) return;
  char dir[] = "/tmp/vkimgfuzz.XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  save_images(dir);
  rmdir(dir);
  fuzz::setup(true);
  fuzz::accept_every_end();
}

// ---- The damage --------------------------------------------------------------
uint32_t word_sum(const uint8_t* p, uint32_t bytes) {
  uint32_t s = 0;
  for (uint32_t i = 0; i + 1 < bytes; i += 2) s += uint32_t(p[i] | p[i + 1] << 8);
  return s & 0xFFFF;
}

void put16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
  if (at + 2 > f.size()) return;
  f[at] = uint8_t(v);
  f[at + 1] = uint8_t(v >> 8);
}

constexpr size_t TABLE_AT = image::STATIC_AT + offsetof(StaticData, mem.segtable);
// References of the static data that the translation goes through.
const size_t STATIC_REFS[] = {
    offsetof(StaticData, sym.root),      offsetof(StaticData, sym.curdir),
    offsetof(StaticData, sym.searchlist), offsetof(StaticData, ev.topframe),
    offsetof(StaticData, ev.throwval),   offsetof(StaticData, sys.status) + 4 * ST_ERROR_HOOK,
    offsetof(StaticData, sys.status) + 4 * ST_BREAK_LABEL, offsetof(StaticData, st.table),
    offsetof(StaticData, st.table) + 4,
};
constexpr size_t NREFS = sizeof STATIC_REFS / sizeof STATIC_REFS[0];

void damage(std::vector<uint8_t>& f, const uint8_t* op, const image::ImageFacts& facts) {
  const uint32_t starts[] = {0, image::STATIC_AT, image::STACK_AT, image::SEGMENTS_AT, facts.nstack_at};
  const uint32_t ends[] = {image::HEADER_BYTES, image::STATIC_AT + STATIC_BYTES,
                           image::STACK_AT + STACK_BYTES, facts.nstack_at, facts.length};
  const int region = op[1] % 5;
  const uint16_t off16 = uint16_t(op[2] << 8 | op[3]);
  const uint32_t size = ends[region] > starts[region] ? ends[region] - starts[region] : 1;
  const size_t at = starts[region] + uint32_t((uint64_t(off16) * size) >> 16);
  const uint8_t value = op[4];
  switch (op[0] % 5) {
    case 0: if (at < f.size()) f[at] ^= uint8_t(1 << (value & 7)); break;
    case 1: if (at < f.size()) f[at] = value; break;
    case 2: if (at < f.size()) f.resize(at); break;
    case 3: {  // a descriptor's type, base (offset or paragraph), file offset or sum
      static const uint32_t fields[] = {0, 2, 4, 6, 10};
      put16(f, TABLE_AT + (off16 % MAX_SEGS) * segdesc::SIZE + fields[op[1] % 5], uint16_t(value << 8 | op[2]));
      break;
    }
    default:  // a reference's offset or paragraph word
      put16(f, image::STATIC_AT + STATIC_REFS[off16 % NREFS] + (value & 1) * 2, uint16_t(op[3] << 8 | value));
      break;
  }
}

// The checks a restore makes before it touches memory, made to pass again.
void make_checks_pass(std::vector<uint8_t>& f, bool table, bool hash, image::ImageFacts facts) {
  if (table && f.size() >= TABLE_AT + segdesc::TABLE_BYTES)
    put16(f, TABLE_AT + segdesc::TABLE_BYTES - 2, uint16_t(word_sum(&f[TABLE_AT], segdesc::TABLE_BYTES - 2)));
  if (!hash || f.size() < facts.length) return;
  uint32_t h = image::HASH_START;
  h = image::hash_bytes(h, &f[image::STATIC_AT], STATIC_BYTES);
  h = image::hash_bytes(h, &f[image::STACK_AT], STACK_BYTES);
  h = image::hash_bytes(h, &f[facts.nstack_at], facts.length - facts.nstack_at);
  facts.hash = h;
  image::make_header(&f[0], facts);
}

// ---- The run -------------------------------------------------------------------
volatile sig_atomic_t g_ticks = 0, g_unpolled = 0;
// Some 1 s of processor time with the flag raised every tick; then 1 s
// without it, so that a run that only went on because each interrupt
// restarted its break loop (printing a long message takes longer than a
// tick) reaches its read and ends the input at a point of its own; last,
// a run still going is given up from the timer.
constexpr int INTERRUPTING_TICKS = 100, GIVE_UP_TICKS = 200;
constexpr int UNPOLLED_TICKS = 50;  // half a second without a poll of the flag

void tick(int) {
  g_ticks = g_ticks + 1;
  if (g_ticks <= INTERRUPTING_TICKS) {
    g_unpolled = SD.sys.kbdflag == 1 ? g_unpolled + 1 : 0;
    if (g_unpolled > UNPOLLED_TICKS) {
      std::fprintf(stderr, "a restored run stopped polling the keyboard-interrupt flag\n");
      std::abort();
    }
    SD.sys.kbdflag = 1;
    raise_eval_attention();
  } else if (g_ticks > GIVE_UP_TICKS) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGVTALRM);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    fuzz::abandon_input();
  }
}

void set_timer(long usec) {
  itimerval t{};
  t.it_value.tv_usec = usec;
  t.it_interval.tv_usec = usec;
  setitimer(ITIMER_VIRTUAL, &t, nullptr);
}

void restore_input() { RESTORE(INPUT_FILE, 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > MAX_INPUT) return 0;
  setup();
  std::vector<uint8_t> f = g_images[data[0] % NBASES];
  const image::ImageFacts facts = image::recorded_facts(f.data());
  for (size_t i = 2; i + OP_BYTES <= size; i += OP_BYTES) damage(f, data + i, facts);
  make_checks_pass(f, data[1] & 1, data[1] & 2, facts);
  fuzz::begin_input(INPUT_FILE, f.data(), f.size());
  dos::test::feed_keys("(CHECK)\n(CHECK)\n");  // a restored break loop reads these
  g_ticks = 0;
  g_unpolled = 0;
  signal(SIGVTALRM, tick);
  set_timer(10000);
  fuzz::run(restore_input);
  set_timer(0);
  for (uint16_t h = 5; h < 5 + 64; h++) dos::close(h);  // the image, which a failed restore left open
  return 0;
}

#ifndef VESKAN_LIBFUZZER
int main(int argc, char** argv) { return fuzz::replay(argc, argv, LLVMFuzzerTestOneInput); }
#endif
