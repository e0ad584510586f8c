// The interpreter's native stack and the switches between it and the stack
// the program started on (the host stack).
//
// Why a suspended run can be resumed by another process: the programs are
// static non-PIE executables, so code and static data sit at the same
// addresses in every process of one build; the native stack is a fixed
// mapping at NSTACK_ADDR, so the return addresses and frame links written
// into it stay right when its used part is copied back at the same address;
// interpreter state lives in the arena, mapped at a fixed address too; and
// contexts are recorded with GCC's builtin setjmp, which stores the frame
// pointer, stack pointer and resume address as they are (glibc's setjmp
// mangles them with a per-process key). The only host-stack state, the stack
// pointer saved by the switch, is kept in this process's own static data and
// read afresh when the native stack's outermost frame returns.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include "dos/nativestack.h"

extern "C" {
// Host stack pointer saved by the switch onto the native stack. Only the
// assembly below uses it: kept, so that link-time optimisation does not drop it.
[[gnu::used]] void* vk_nstack_host_sp = nullptr;
int vk_nstack_switch(int (*fn)(void*), void* arg, uintptr_t stack_top);
[[noreturn]] void vk_nstack_to_host(void (*fn)(void*), void* arg);
[[noreturn]] void vk_nstack_restart(int (*fn)(void*), void* arg, uintptr_t stack_top);
}

// vk_nstack_switch(fn, arg, top): saves the callee-saved registers on the
// host stack, switches to top, calls fn(arg), switches back and returns.
asm(R"(
  .text
  .globl vk_nstack_switch
  .type vk_nstack_switch, @function
vk_nstack_switch:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  movq %rsp, vk_nstack_host_sp(%rip)
  movq %rdx, %rsp
  xorl %ebp, %ebp
  movq %rdi, %rax
  movq %rsi, %rdi
  callq *%rax
vk_nstack_back:
  movq vk_nstack_host_sp(%rip), %rsp
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  retq
  .size vk_nstack_switch, .-vk_nstack_switch

  .globl vk_nstack_to_host
  .type vk_nstack_to_host, @function
vk_nstack_to_host:
  movq vk_nstack_host_sp(%rip), %rax
  subq $4096, %rax
  andq $-16, %rax
  movq %rax, %rsp
  xorl %ebp, %ebp
  movq %rdi, %rax
  movq %rsi, %rdi
  callq *%rax
  ud2
  .size vk_nstack_to_host, .-vk_nstack_to_host

  .globl vk_nstack_restart
  .type vk_nstack_restart, @function
vk_nstack_restart:
  movq %rdx, %rsp
  xorl %ebp, %ebp
  movq %rdi, %rax
  movq %rsi, %rdi
  callq *%rax
  jmp vk_nstack_back
  .size vk_nstack_restart, .-vk_nstack_restart
)");

void nstack_map() {
  static bool mapped = false;
  if (mapped) return;
  void* p = mmap(reinterpret_cast<void*>(NSTACK_ADDR), NSTACK_SIZE, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
  if (p != reinterpret_cast<void*>(NSTACK_ADDR)) {
    std::fprintf(stderr, "simulated PC: cannot map the native stack: %s\n", std::strerror(errno));
    std::_Exit(1);
  }
  mapped = true;
}

int nstack_run(int (*fn)(void*), void* arg) {
  nstack_map();
  uintptr_t sp = nstack_sp();
  if (sp >= NSTACK_ADDR && sp < NSTACK_TOP) return fn(arg);  // already on it
  return vk_nstack_switch(fn, arg, NSTACK_TOP);
}

void nstack_run_on_host(void (*fn)(void*), void* arg) { vk_nstack_to_host(fn, arg); }

void nstack_restart(int (*fn)(void*), void* arg) { vk_nstack_restart(fn, arg, NSTACK_TOP); }
