// Helpers of the object-memory tests: a machine with freshly reset cell
// storage and empty collector roots, the console screen as a string, and
// running a piece of code in a child process to see how the program ends.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "dos/testhooks.h"
#include "eval/frames.h"
#include "memory/cells.h"
#include "memory/collector.h"
#include "memory/hunks.h"
#include "memory/ressyms.h"
#include "memory/segments.h"
#include "support/machine.h"
#include "core/staticdata.h"

// Tag word of a cell just taken from a free list.
constexpr uint16_t taken(uint8_t t) { return uint16_t(uint16_t(ACTIVE_BIT) | t); }

// Boots the machine and resets storage as start-up does: static data as a
// loaded program has it (zero), reserved symbols, INITSTOR, empty stacks.
// The console is captured.
inline void boot_storage(MachineProfile p = {}) {
  ASSERT_TRUE(boot_machine(p));
  init_ressyms();
  INITSTOR();
  INITESTK();
  for (RefWord& v : SD.sys.status) v = NIL;  // no hooks, no labels, no bell
  dos::test::capture_console(true);
}

inline std::string without_cr(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != '\r') r += c;
  return r;
}

// What the console showed since the last call, carriage returns removed.
inline std::string screen() { return without_cr(dos::test::take_output()); }

struct Outcome {
  int status;       // exit code, or 128 + signal
  std::string out;  // console output, carriage returns removed
};

// Runs body in a child process whose console goes to a pipe (the child
// boots its own machine inside body); how it ended and what it printed.
template <class F>
Outcome in_child(F body) {
  int fd[2];
  if (pipe(fd) != 0) return {-1, "pipe failed"};
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    dup2(fd[1], 1);
    body();
    dos::test::capture_console(false);
    dos::terminate(0);
  }
  close(fd[1]);
  std::string raw;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd[0], buf, sizeof buf)) > 0) raw.append(buf, size_t(n));
  close(fd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  Outcome o{WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), ""};
  for (char c : raw)
    if (c != '\r') o.out += c;
  return o;
}

// In a child: storage booted with the console going to the pipe.
inline void boot_storage_uncaptured(MachineProfile p = {}) {
  boot_storage(p);
  dos::test::capture_console(false);
}

// Takes every UNALLOC segment left, so that the next carving fails.
inline void use_up_segments() {
  int i;
  while (palloc(SEG_HUNKS, &i) != NULLREF) {
  }
  while (palloc(SEG_CBLOCKS, &i) != NULLREF) {
  }
  integset(segtable_ref(), segdesc::TABLE_BYTES);
}

// A list of the given elements made of fresh nodes; only the head stays
// active, the rest is reachable from it.
inline Ref make_list(std::initializer_list<Ref> elems) {
  Ref head = NIL;
  for (auto it = std::rbegin(elems); it != std::rend(elems); ++it) {
    Ref n = popnode();
    set_car(n, *it);
    set_cdr(n, head);
    if (head != NIL) clear_active(head);
    head = n;
  }
  return head;
}
