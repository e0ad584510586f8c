// Internals of the simulated PC shared by the files of dos/: the kernel
// record and the memory control blocks in the arena, the booting of a
// machine and of a program on it. Nothing outside dos/ (and the test
// support) includes this header.
#pragma once
#include <cstdint>
#include "dos/arena.h"

namespace dos::machine {

// The DOS kernel's own record, in the DOS data area of the arena (0050:0000).
// Both programs of one machine see it: the child finds its PSP there.
struct Kernel {
  char magic[8];         // "VKDOS01"
  uint16_t first_mcb;    // paragraph of the first memory control block
  uint16_t top;          // top of memory (first paragraph beyond it)
  uint16_t current_psp;  // PSP of the program that runs now
  uint16_t loader_psp;   // PSP of the first program the machine loaded
};
constexpr uint16_t KERNEL_PARA = 0x0050;
constexpr uint16_t FIRST_MCB_PARA = 0x0080;  // DOS's own block starts here
inline Kernel& kernel() { return *reinterpret_cast<Kernel*>(para_ptr(KERNEL_PARA)); }

// Machine profile limits.
constexpr uint16_t PSP_MIN = 0x0100, TOP_MAX = 0xFFFF;
constexpr uint16_t DEFAULT_TOP = 0xA000, DEFAULT_PSP = 0x1000;
// Leftover bytes of memory no program wrote, and the pattern lent memory gets.
constexpr uint8_t LEFTOVER_BYTE = 0xF6;
constexpr char LENT_PATTERN[17] = "<lent to shell> ";

// ---- Arena (arena.cpp) ------------------------------------------------------
void create_arena();            // new memfd, mapped at ARENA_ADDR, leftover bytes
bool attach_inherited_arena();  // the arena vkload handed down, if any
int arena_fd();                 // -1 when the arena is not shared (any more)
// Machines booted afterwards are private to the process (copy-on-write in
// a forked child): unit tests, whose death tests fork.
void set_private_arena(bool on);
extern const char ARENA_ENV[];  // environment variable carrying the fd

// ---- Memory control blocks (memory.cpp) -------------------------------------
// MCB at paragraph m: byte 0 'M' or 'Z', word 1 owner PSP (0 free, 8 DOS),
// word 3 size in paragraphs, bytes 8-15 the owner's name.
constexpr uint16_t OWNER_FREE = 0, OWNER_DOS = 8;
void mcb_write(uint16_t m, char sig, uint16_t owner, uint16_t size, const char* name);
// Allocates a block of paras paragraphs (lowest fit, or highest when
// from_top); 0 with *seg set, or E_NO_MEMORY with *largest.
uint16_t alloc_block(uint16_t paras, uint16_t owner, bool from_top, const char* name,
                     uint16_t* seg, uint16_t* largest);
uint16_t largest_free();
void free_owned(uint16_t owner);  // what DOS does when a program ends
// A command run from the interpreter is loaded into free memory and uses
// it: every free block is overwritten with the lent pattern.
void lend_free_blocks();

// ---- Files (files.cpp) ------------------------------------------------------
// Deletes the temporary files still there (any way out, signal handlers too).
void remove_temporary_files();

// ---- Programs (process.cpp) ----------------------------------------------
// The profile from VESKAN_PC_TOP and VESKAN_PC_PSP; exits with a message
// when it is not a possible machine.
void read_profile(uint16_t* top, uint16_t* psp);
// Fresh machine with one program loaded at psp (the loader, or veskan
// started alone), its DOS command tail (length byte, text) in the PSP.
// The process that boots a machine may hand it down through EXEC.
void boot_machine(uint16_t top, uint16_t psp, const uint8_t* tail, const char* program_name);
// What EXEC does in the parent before the child runs: environment and
// program blocks, the child's PSP with the given DOS command tail. Returns
// 0 with *child_psp, or a DOS error code.
uint16_t load_child(const char* name, const uint8_t* tail, uint16_t* child_psp);
void set_current_psp(uint16_t psp);
bool is_loader();  // this process booted the machine and may hand it down
void set_loader(bool loader);
// Called on Ctrl-Z, before this process stops: waits (a short while at
// most) until the child that EXEC is waiting for has stopped or ended, so
// that the shell sees the job stopped only after the child gave the
// terminal back.
void await_child_stop();

// ---- Console (console.cpp) ----------------------------------------------------
void restore_terminal();  // cooked mode again (on exit)
// Around a command: the terminal in the mode it had before the program's
// raw mode, then back in the program's mode, whatever the command left.
void lend_terminal();
void take_back_terminal();
void install_signals();   // SIGINT -> vector 23h, terminal restored on fatal signals
// Ctrl-C presses so far: a wait for a file that has no data yet (a named
// pipe without a writer) gives up when it changes.
uint32_t break_count();

}  // namespace dos::machine
