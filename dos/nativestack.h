// The interpreter's own native stack: a fixed mapping outside the arena on
// which all interpreter code runs, so that its used part can be written into
// an image and read back at the same address by another process.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uintptr_t NSTACK_ADDR = 0x68000000u;   // lowest byte of the mapping, above the arena
constexpr size_t NSTACK_SIZE = 64u << 20;
constexpr uintptr_t NSTACK_TOP = NSTACK_ADDR + NSTACK_SIZE;
// Room that must stay free below the current native frame before a
// recursive routine goes one level deeper.
constexpr size_t NSTACK_MARGIN = 256u << 10;

// Maps the native stack (idempotent).
void nstack_map();
// Switches to the native stack and runs fn(arg) there; returns its result
// on the caller's stack.
int nstack_run(int (*fn)(void*), void* arg);
// Switches back to the stack of nstack_run's caller (the temporary stack)
// and runs fn(arg) there; fn does not return (RESTORE reads the native stack
// over the live one while running on it and then resumes a context).
[[noreturn]] void nstack_run_on_host(void (*fn)(void*), void* arg);
// From the temporary stack: runs fn(arg) on the native stack afresh, from
// its top, everything on it before forgotten; when fn returns, its result
// is what nstack_run returns to its caller.
[[noreturn]] void nstack_restart(int (*fn)(void*), void* arg);

// True when less than NSTACK_MARGIN is left below the calling frame.
inline bool nstack_short() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < NSTACK_ADDR + NSTACK_MARGIN;
}
// Lowest native-stack address in use (the current stack pointer).
inline uintptr_t nstack_sp() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }
