// Hooks of the simulated PC for unit tests: console output captured into a
// buffer instead of standard output, keys fed from a string (read as from a
// pipe: a line feed is the Enter key, the end of the string ends input), and
// a machine booted in the test's own process.
#pragma once
#include <cstdint>
#include <string>

namespace dos::test {

void capture_console(bool on);
std::string take_output();  // captured output so far; the buffer is emptied
void feed_keys(const std::string& keys);
// When set, direct_input() calls fn once the fed keys are used up, instead
// of ending the program as at the end of standard input. fn must not
// return (it resumes a context of the caller's).
void on_keys_exhausted(void (*fn)());
// When set, terminate() calls fn with the exit code instead of ending the
// program (fuzz targets end the input there). fn must not return.
void on_terminate(void (*fn)(uint8_t code));

// A fresh machine with the loader's PSP at loader_psp and the given top of
// memory, as DOS leaves it when it starts vkload (no argument).
void boot_loader_machine(uint16_t top, uint16_t loader_psp);
// What vkload's EXEC does for veskan, without starting a process: the
// child's environment and program block and its PSP with the command tail
// text (" IMAGE" style). 0, or the DOS error code.
uint16_t enter_program(const char* tail_text);

}  // namespace dos::test
