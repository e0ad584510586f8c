// The shell escape: OS_EXEC builds the command line from COMSPEC, frees the
// top of the interpreter's block (clrspace), runs the command, restores the
// drive and directory and takes the memory back (swpspace). The segments in
// the freed memory are the top run of the high area (hunk segments and
// whatever the top cursor gave out) and, for a large request, the bottom
// run (node segments); they are moved down into the free middle when it is
// large enough, otherwise written to the swap file. The descriptor table
// never changes: every segment comes back to its own base.
#include "shell/shell.h"

#include <cstring>

#include "dos/dos.h"
#include "image/header.h"
#include "memory/segments.h"
#include "reader/load.h"
#include "symbols/strings.h"
#include "core/upcalls.h"
#include "core/staticdata.h"

namespace {

constexpr const char* SWAPFILE = "mirvant.swp";
constexpr const char* RETOUCH = "RETOUCH.L";
constexpr int CMDLINE_CHARS = 128;  // COMSPEC, " /c " and the command
constexpr int PROGRAM_CHARS = 40;   // the program name, up to the first blank
constexpr int TAIL_CHARS = 78;      // the command tail handed to DOS
constexpr uint32_t ENV_BYTES = 0x8000;  // no environment block is larger

// ---- Communication-area state --------------------------------------------

uint16_t comm_word(uint32_t off) { return rd16(comm::AREA, off); }
// Every change is followed by a new checksum: the record is the memory
// sentinel.
void set_comm_word(uint32_t off, uint16_t v) {
  wr16(comm::AREA, off, v);
  integset(comm::AREA, comm::BYTES);
}

// ---- Moving and writing segments ----------------------------------------

void copy_segment(int from, int to) { std::memmove(P(seg_base(to)), P(seg_base(from)), SEG_BYTES); }

// Writes (or reads back) the segments first..last in ascending order,
// hashing them as they are written (read); false on any DOS error or short
// transfer.
uint32_t hash_segment(uint32_t hash, int i) { return image::hash_bytes(hash, P(seg_base(i)), SEG_BYTES); }

bool write_run(uint16_t h, int first, int last) {
  for (int i = first; i <= last; i++) {
    SD.sh.swaphash = hash_segment(SD.sh.swaphash, i);
    if (!writeseg(h, i)) return false;
  }
  return true;
}

bool read_run(uint16_t h, int first, int last, uint32_t* hash) {
  for (int i = first; i <= last; i++) {
    if (!readseg(h, i)) return false;
    *hash = hash_segment(*hash, i);
  }
  return true;
}

// Forgets a swap file that will not be used: closed, deleted, flags clear.
void drop_swapfile(uint16_t h) {
  dos::close(h);
  dos::unlink(SWAPFILE);
  set_comm_word(comm::TOP_RUN_SWAPPED, 0);
  set_comm_word(comm::LOW_RUN_SWAPPED, 0);
}

// The free middle is large enough: the top run goes onto the segments from
// highlow upward, in ascending order (each copy lies below its source).
void move_down(int first) {
  const MemoryState& m = SD.mem;
  set_comm_word(comm::SWAPPED, 0);
  SD.sh.runfirst = int16_t(first);
  for (int k = 0; first + k <= m.highlast; k++) copy_segment(first + k, m.highlow + k);
}

// Writes the runs the freed memory covers to the swap file. The file stays
// open until the segments are read back, so that it is known readable
// before any memory is handed over. false when no usable file could be
// made: the escape is then given up and nothing is lost.
bool swap_out(int need) {
  const MemoryState& m = SD.mem;
  set_comm_word(comm::SWAPPED, 1);
  uint16_t h = 0;
  if (dos::create(SWAPFILE, &h, dos::Lifetime::TEMPORARY) != dos::E_OK) {
    printstr("***> OS_EXEC: can't create swap file.\n");
    return false;
  }
  set_comm_word(comm::SWAP_HANDLE, h);
  SD.sh.swaphash = image::HASH_START;
  // With the high area exhausted there is no free middle to tell the runs
  // apart: every segment the freed memory can reach is written.
  bool exhausted = m.hightop < 0;
  int first = exhausted ? m.highlast - need + 1 : m.hightop;
  SD.sh.runfirst = int16_t(first);
  bool ok = true;
  if (exhausted ? first <= m.highlast : m.hightop < m.highlast) {
    ok = write_run(h, first, m.highlast);
    set_comm_word(comm::TOP_RUN_SWAPPED, 1);
  }
  if (ok && !exhausted && m.highlast - m.highlow < need) {
    ok = write_run(h, m.highfirst, m.highlow - 1);
    set_comm_word(comm::LOW_RUN_SWAPPED, 1);
  }
  uint32_t pos = 0;
  if (ok) ok = dos::seek(h, 0, 0, &pos) == dos::E_OK;
  if (!ok) {
    printstr("***> OS_EXEC: can't create swap file.\n");
    drop_swapfile(h);
  }
  return ok;
}

// Reads the runs back from the swap file and deletes it. A file that no
// longer holds them (the command shortened, emptied or changed it) leaves
// the interpreter without its memory: it cannot go on, and the file goes
// too.
void swap_in() {
  const MemoryState& m = SD.mem;
  uint16_t h = comm_word(comm::SWAP_HANDLE);
  uint32_t hash = image::HASH_START;
  bool ok = true;
  if (comm_word(comm::TOP_RUN_SWAPPED)) {
    ok = read_run(h, SD.sh.runfirst, m.highlast, &hash);
    set_comm_word(comm::TOP_RUN_SWAPPED, 0);
  }
  if (ok && comm_word(comm::LOW_RUN_SWAPPED)) {
    ok = read_run(h, m.highfirst, m.highlow - 1, &hash);
    set_comm_word(comm::LOW_RUN_SWAPPED, 0);
  }
  dos::close(h);
  if (!ok || hash != SD.sh.swaphash) {
    dos::unlink(SWAPFILE);
    fatal(1, "***> SHELL: unable to read swap file.\n");
  }
  if (dos::unlink(SWAPFILE) != dos::E_OK) warning("***> swpspace(): unable to delete swap file.\n");
}

// Copies the moved run back, highest segment first, so that a run that
// overlaps its copy is never overwritten before it is read.
void move_up() {
  const MemoryState& m = SD.mem;
  for (int k = m.highlast - SD.sh.runfirst; k >= 0; k--)
    copy_segment(m.highlow + k, SD.sh.runfirst + k);
}

// ---- The command ------------------------------------------------------------

struct CommandLine {
  char program[PROGRAM_CHARS + 1];
  uint8_t tail[1 + TAIL_CHARS + 2];  // length byte, text, carriage return, NUL
};

// COMSPEC, then " /c " and the command when there is one, cut at the first
// blank into the program and its DOS command tail. 0 when it does not fit:
// a command cut short would be another command.
int build_command(const char* command, CommandLine* out) {
  char line[CMDLINE_CHARS + 1];
  Ref comspec = envlookup("COMSPEC=");
  const char* processor = comspec != NULLREF ? reinterpret_cast<const char*>(host_ptr(P(comspec))) : "";
  if (!*processor) processor = "/bin/sh";
  size_t np = strnlen(processor, CMDLINE_CHARS + 1), nc = std::strlen(command);
  size_t n = np + (nc ? 4 + nc : 0);
  if (n > CMDLINE_CHARS) return 0;
  std::memcpy(line, processor, np);
  if (nc) {
    std::memcpy(line + np, " /c ", 4);
    std::memcpy(line + np + 4, command, nc);
  }
  line[n] = 0;
  const char* blank = std::strchr(line, ' ');
  size_t prog = blank ? size_t(blank - line) : n;
  size_t tail = n - prog;
  if (prog == 0 || prog > PROGRAM_CHARS || tail > TAIL_CHARS) return 0;
  std::memcpy(out->program, line, prog);
  out->program[prog] = 0;
  out->tail[0] = uint8_t(tail);
  std::memcpy(out->tail + 1, line + prog, tail);
  out->tail[1 + tail] = '\r';
  out->tail[2 + tail] = 0;
  return 1;
}

}  // namespace

Ref envlookup(const char* prefix) {
  uint16_t env = rd16(mkref(dos::psp(), 0), 0x2C);  // the PSP names the block
  Ref block = mkref(env, 0);
  size_t n = std::strlen(prefix);
  uint32_t i = 0;
  while (i < ENV_BYTES && rd8(block, i) != 0) {
    uint32_t j = 0;
    while (j < n && rd8(block, i + j) == uint8_t(prefix[j])) j++;
    if (j == n) return block + i + uint32_t(n);
    while (i < ENV_BYTES && rd8(block, i) != 0) i++;
    i++;
  }
  return NULLREF;
}

int clrspace(uint16_t paras) {
  const MemoryState& m = SD.mem;
  if (m.preset == 0) {
    printstr("***> clrspace(): prstmem() has not been called.\n");
    return 0;
  }
  int need = (paras + SEG_PARAS - 1) / SEG_PARAS;
  if (need > m.highlast - m.highfirst) return 0;
  bool moved = m.hightop >= 0 && m.hightop - m.highlow > need;
  if (moved) move_down(m.hightop);
  else if (!swap_out(need)) return 0;
  uint16_t size = comm_word(comm::INTERP_SIZE);
  if (resize_memory(m.psp, uint16_t(size - paras), nullptr) != 0) {
    if (!moved) drop_swapfile(comm_word(comm::SWAP_HANDLE));
    return 0;
  }
  return 1;
}

int swpspace() {
  if (resize_memory(SD.mem.psp, comm_word(comm::INTERP_SIZE), nullptr) != 0) return 0;
  if (comm_word(comm::SWAPPED) == 1) swap_in();
  else move_up();
  return 1;
}

Ref OS_EXEC(const char* command, uint16_t paras) {
  CommandLine cl;
  if (!build_command(command, &cl)) return NIL;
  uint8_t drive = dos::get_drive();
  char dir[64], path[66];
  bool here = dos::get_cwd(0, dir) == dos::E_OK;
  path[0] = '\\';
  std::memcpy(path + 1, dir, sizeof dir);
  path[sizeof path - 1] = 0;
  if (!clrspace(paras)) {
    warning("***> SHELL: unable to allocate enough RAM.\n");
    return NIL;
  }
  Ref result = dos::exec(cl.program, cl.tail) == dos::E_OK ? T : NIL;
  dos::select_drive(drive);
  if (here) dos::chdir(path);
  if (!swpspace()) {
    warning("***> SHELL: unable to read swap file.\n");
    return NIL;
  }
  return result;
}

void retouch() {
  uint16_t h;
  if (dos::open(RETOUCH, 0, &h) != dos::E_OK) return;
  dos::close(h);
  loadfile(textstr(RETOUCH), 0);
  dos::unlink(RETOUCH);
}
