// Conventional memory of the simulated PC. vkload creates it as a shared
// memory object and hands its descriptor to the veskan it starts, so both
// programs see one machine; a new arena holds leftover bytes everywhere.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "dos/machine.h"

namespace dos::machine {

const char ARENA_ENV[] = "VESKAN_PC_ARENA";

namespace {
int g_fd = -1;
bool g_mapped = false;
bool g_private = false;  // test machines: a forked child gets its own copy

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "simulated PC: %s: %s\n", what, std::strerror(errno));
  std::_Exit(1);
}

// One read-only page of zero bytes just above the arena: a text read from a
// damaged reference (an image restored with a bad segment, say) that finds
// no NUL in the arena ends there instead of running off the mapping.
void map_guard() {
  static bool mapped = false;
  if (mapped) return;
  void* want = reinterpret_cast<void*>(ARENA_ADDR + ARENA_SIZE);
  void* p = mmap(want, ARENA_GUARD, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (p != want) die("cannot map the guard above conventional memory");
  mapped = true;
}

// Never replaces a mapping of the process (the heap, say): a clash is an
// error, not a silent loss of that memory.
void map_fd(int fd) {
  if (g_mapped) munmap(reinterpret_cast<void*>(ARENA_ADDR), ARENA_SIZE);
  void* p = mmap(reinterpret_cast<void*>(ARENA_ADDR), ARENA_SIZE, PROT_READ | PROT_WRITE,
                 (g_private ? MAP_PRIVATE : MAP_SHARED) | MAP_FIXED_NOREPLACE, fd, 0);
  if (p != reinterpret_cast<void*>(ARENA_ADDR)) die("cannot map conventional memory");
  g_mapped = true;
  map_guard();
}
}  // namespace

void create_arena() {
  if (g_fd >= 0) ::close(g_fd);
  g_fd = memfd_create("veskan-pc", MFD_CLOEXEC);
  if (g_fd < 0) die("cannot create conventional memory");
  if (ftruncate(g_fd, ARENA_SIZE) != 0) die("cannot size conventional memory");
  map_fd(g_fd);
  std::memset(arena_at(0), LEFTOVER_BYTE, ARENA_SIZE);
}

bool attach_inherited_arena() {
  const char* v = std::getenv(ARENA_ENV);
  if (!v) return false;
  char* end = nullptr;
  long fd = std::strtol(v, &end, 10);
  unsetenv(ARENA_ENV);  // commands run later must not see this machine
  struct stat st;
  if (end == v || *end || fd < 0 || fstat(int(fd), &st) != 0 || st.st_size != ARENA_SIZE)
    return false;
  map_fd(int(fd));
  ::close(int(fd));  // the mapping stays; nothing started from here inherits it
  g_fd = -1;
  return true;
}

int arena_fd() { return g_private ? -1 : g_fd; }

void set_private_arena(bool on) { g_private = on; }

}  // namespace dos::machine
