// The machine the fuzz targets run their inputs on: booted once as vkload
// leaves it for veskan, through start-up, and kept as a snapshot of the
// whole arena, so that every input starts from the same machine and runs do
// not depend on each other. Errors of the evaluator come back as values
// through an error hook (LAMBDA (M) M). An input ends early, and cleanly,
// when a break loop wants keys or the program would end with a message of
// exhaustion (memory, stack, lexical levels); any other end of the program
// is a finding and aborts.
//
// Built with clang as libFuzzer targets; with other compilers each target
// is a replay program that runs the target over the files it is given.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Boots the machine once per process: start-up and the system tables, and
// with builtins the initialisation file too (every builtin bound), on a
// machine of that profile (top of memory, the loader's PSP).
void setup(bool builtins, uint16_t top = 0xA000, uint16_t loader_psp = 0x1000);
// From now on any end of the program ends the input (a restored image may
// end through the messages of damage it finds), not only exhaustion.
void accept_every_end();
// Ends the input now (from a signal handler too): back to run().
[[noreturn]] void abandon_input();
// Puts the snapshot back and writes the input to the file name.
void begin_input(const char* file, const uint8_t* data, size_t size);
// Runs fn on the interpreter's native stack; an input that ends early comes
// back here. Afterwards every frame pushed since is popped, every stream
// but the console's closed and the output dropped (shown on standard error
// with VESKAN_FUZZ_SCREEN set).
void run(void (*fn)());
// The replay program's main: the target over every file named, or over
// every file of every directory named.
int replay(int argc, char** argv, int (*target)(const uint8_t*, size_t));

}  // namespace fuzz
