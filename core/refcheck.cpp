// The report of the reference-checking build (core/refcheck.h): the use of a
// stale reference, named by file and line through addr2line on the running
// program, with the point where memory moved after it was taken.
#include "core/ref.h"

#ifdef VESKAN_CHECK_REFS
#include <execinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "dos/dos.h"

namespace {

// The source folder, as compiled into this file's name.
const char* source_root(size_t* len) {
  static const char self[] = __FILE__;
  const char* tail = std::strstr(self, "core/refcheck.cpp");
  *len = tail ? size_t(tail - self) : 0;
  return self;
}

void say(const char* s) {
  for (size_t n = std::strlen(s); n > 0;) {
    ssize_t w = write(2, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

// True for the places inside the reference helpers themselves (the check,
// the accessors of core/ref.h and core/layout.h): the use is their caller.
bool helper_place(const char* where) {
  return std::strncmp(where, "core/refcheck.h:", 16) == 0 || std::strncmp(where, "core/ref.h:", 11) == 0 ||
         std::strncmp(where, "core/layout.h:", 14) == 0;
}

// Writes the source places of the code address, innermost first, as
// addr2line names them: "file:line (function)", the first after lead, the
// places of the reference helpers left out.
void say_place(const char* lead, void* addr) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(addr)) - 1);
  char exe[32];
  std::snprintf(exe, sizeof exe, "/proc/%ld/exe", long(getpid()));
  int out[2];
  if (pipe(out) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execlp("addr2line", "addr2line", "-i", "-f", "-C", "-e", exe, hex, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char buf[8192];
  size_t used = 0;
  for (ssize_t n; used + 1 < sizeof buf && (n = read(out[0], buf + used, sizeof buf - 1 - used)) > 0;)
    used += size_t(n);
  buf[used] = 0;
  close(out[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  size_t rootlen;
  const char* root = source_root(&rootlen);
  // Pairs of lines: function, then file:line.
  char* save = nullptr;
  for (char* fn = strtok_r(buf, "\n", &save); fn; fn = strtok_r(nullptr, "\n", &save)) {
    char* where = strtok_r(nullptr, "\n", &save);
    if (!where) break;
    if (rootlen && std::strncmp(where, root, rootlen) == 0) where += rootlen;
    char* disc = std::strstr(where, " (discriminator");
    if (disc) *disc = 0;
    if (helper_place(where) || where[0] == '?') continue;
    say(lead);
    say(where);
    say(" (");
    say(fn);
    say(")\n");
    lead = "      inlined in ";
  }
}

// The report: what went stale (its words), the use (where the entry
// called returns to), its first callers, and the point where memory moved.
[[noreturn, gnu::always_inline]] inline void report_stale(const char* what, uint32_t epoch, void* use) {
  say(what);
  say_place("  used at ", use);
  // The callers of the use, the first few.
  void* calls[6];
  int n = backtrace(calls, 6);
  for (int i = 2; i < n; i++) say_place("      called from ", calls[i]);
  if (ref_epoch - epoch <= REF_MOVE_SITES && ref_move_sites[(epoch + 1) % REF_MOVE_SITES])
    say_place("  kept across the call returning to ", ref_move_sites[(epoch + 1) % REF_MOVE_SITES]);
  dos::terminate(70);
}

}  // namespace

void ref_stale(uint32_t value, uint32_t epoch) {
  char line[160];
  std::snprintf(line, sizeof line, "***> stale reference %04X:%04X used after memory moved (%u moves since it was taken)\n",
                value >> 16, value & 0xFFFF, ref_epoch - epoch);
  report_stale(line, epoch, __builtin_return_address(0));
}

void ref_stale_pointer(uint32_t linear, uint32_t epoch) {
  char line[160];
  std::snprintf(line, sizeof line,
                "***> stale reference: host pointer to %05X used after memory moved (%u moves since it was taken)\n",
                linear, ref_epoch - epoch);
  report_stale(line, epoch, __builtin_return_address(0));
}
#endif
