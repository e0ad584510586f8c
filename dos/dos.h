// MS-DOS services of the simulated PC, with DOS semantics: each call stands
// for one interrupt 21h function. Results are 0 on success or a DOS error
// code, as the carry flag and AX would give them.
#pragma once
#include <cstdint>

namespace dos {

// DOS error codes used here.
enum : uint16_t {
  E_OK = 0, E_INVALID_FUNCTION = 1, E_FILE_NOT_FOUND = 2, E_PATH_NOT_FOUND = 3, E_TOO_MANY_OPEN = 4,
  E_ACCESS_DENIED = 5, E_BAD_HANDLE = 6, E_MCB_DESTROYED = 7,
  E_NO_MEMORY = 8, E_BAD_BLOCK = 9, E_BAD_ENV = 10, E_BAD_FORMAT = 11,
  E_INVALID_ACCESS = 12, E_INVALID_DRIVE = 15, E_FILE_EXISTS = 80,
};

// ---- Machine ------------------------------------------------------------
// vkload: create the shared arena, fill it with leftover bytes, build the
// MCB chain from the machine profile and load the loader's PSP there.
void boot_loader(int argc, char** argv);
// veskan: attach to the arena inherited from vkload, or make a fresh machine
// of its own when started alone; the PSP gets the command tail.
void boot_program(int argc, char** argv);
uint16_t psp();                         // current program's PSP paragraph
uint16_t top_of_memory();               // machine profile: top paragraph
// Test mode of the machine (VESKAN_PC_DRILL, a count from 1 to 65535,
// decimal or 0x..., or 0 when unset): the interpreter moves all its
// segments every so many list evaluations (the relocation drill), to find
// references kept where no translation reaches them.
uint16_t relocation_drill();

// ---- Memory (4Ah) -------------------------------------------------------
// Resize the block whose first paragraph (the PSP) is seg; on refusal
// *largest receives the largest size possible.
uint16_t resize_block(uint16_t seg, uint16_t paras, uint16_t* largest);

// ---- Files --------------------------------------------------------------
// Names: a drive prefix is dropped and backslashes are slashes; an existing
// file is found whatever the case of its name. Handles 0-2 are standard
// input, output and error; an opened file gets the lowest handle free, from
// 5 (a closed file's number is given out again), at most 64 at a time.
// Access codes 0 read, 1 write, 2 both.
//
// A file created as TEMPORARY is deleted on every way the program ends (its
// exit, a fatal stop, Ctrl-C, a signal) unless it was renamed or deleted
// before: an image being written, the swap file, a datum's text.
enum class Lifetime { KEPT, TEMPORARY };
uint16_t create(const char* name, uint16_t* handle, Lifetime life = Lifetime::KEPT);      // 3Ch, truncates
uint16_t create_new(const char* name, uint16_t* handle, Lifetime life = Lifetime::KEPT);  // 5Bh, fails if it exists
uint16_t open(const char* name, uint8_t access, uint16_t* handle);  // 3Dh
uint16_t close(uint16_t handle);                                     // 3Eh
uint16_t read(uint16_t handle, void* buf, uint16_t n, uint16_t* got);       // 3Fh
uint16_t write(uint16_t handle, const void* buf, uint16_t n, uint16_t* put); // 40h
uint16_t unlink(const char* name);                                   // 41h
// 56h: renames a file; an existing file of the new name is replaced in one
// step (so a file written under a temporary name takes the place of the old
// one only once it is complete).
uint16_t rename(const char* from, const char* to);
// No file ever gets this handle: a program may mark a handle dead with it.
constexpr uint16_t NO_HANDLE = 0xFFFF;
// 42h: whence 0 from start, 1 from current, 2 from end.
uint16_t seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t* pos);

// ---- Drive and directory ---------------------------------------------------
// The machine has drives A: to C:; the host's file system is C:.
uint8_t get_drive();                          // 19h: 0 = A
uint8_t select_drive(uint8_t drive);          // 0Eh: returns number of drives
uint16_t get_cwd(uint8_t drive, char* buf64);  // 47h: 0 = default drive, no leading "\"
uint16_t chdir(const char* path);              // 3Bh

// ---- Programs ---------------------------------------------------------------
// 4B00h: run program with a DOS command tail (length byte, text, CR) and
// wait for it; the environment is inherited. A command processor's "/c"
// becomes a POSIX shell's "-c". The command uses the machine's free memory:
// every free block is overwritten with the lent_memory pattern.
uint16_t exec(const char* program, const uint8_t* tail);
uint8_t child_exit_code();                       // 4Dh
// The host's side of a child's end, which DOS has no word for: the signal
// that ended the last child run by exec, 0 when it exited by itself; and
// the host's name of a signal.
int child_signal();
const char* signal_name(int sig);
[[noreturn]] void terminate(uint8_t code);       // 4Ch, flushes the console
// Environment block of the current program: copies the value of name into
// out (at most size - 1 bytes) and returns 1, or 0 when it is not set.
// COMSPEC is always set: the host's, or /bin/sh.
int getenv(const char* name, char* out, int size);
// Full path of a file beside the running executable (for vkload finding
// veskan and veskan finding vkinit.l); 0 when it does not fit.
int beside_executable(const char* file, char* out, int size);

// ---- Console ------------------------------------------------------------------
void display_char(uint8_t c);           // 02h: raw output, no translation
void display_string(const char* text);  // 09h: text up to "$"
uint8_t direct_input();                 // 07h: one key, no echo; ends the program at end of input
// The exit code direct_input() ends the program with when its input ends
// (0 when none is set): the running program decides.
void set_end_of_input_status(uint8_t (*status)());
// 4400h: device information of a handle. Bit 7 is set for a device: the
// keyboard (bit 0) or the screen (bit 1); a file, or standard input and
// output redirected to a file or a pipe, gives the drive number instead.
uint16_t device_info(uint16_t handle, uint16_t* info);
// Console output is written at once to a terminal and in blocks otherwise;
// this writes what is held. It runs before the program waits for a key,
// before a command runs and on every way out.
void flush_console();
// Input that is not a terminal is read ahead in blocks; this gives back what
// was read ahead and not used, so that a command the program runs, or what
// reads the input after it, finds it. Runs before a command and on every
// way out.
void release_console_input();

// ---- Interrupt vectors ----------------------------------------------------------
typedef void (*IntHandler)();
IntHandler get_vector(uint8_t number);            // 35h
void set_vector(uint8_t number, IntHandler handler);  // 25h; 23h is raised by Ctrl-C

// While a command runs, paragraphs [from, to) handed to it are overwritten
// with a recognisable pattern (the shell escape's memory is really lost).
void lend_memory(uint16_t from, uint16_t to);

}  // namespace dos
