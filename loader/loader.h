// The loader vkload: measures memory, shrinks its own block to end at the
// interpreter's fixed paragraph, writes the communication area and starts
// veskan with its own arguments. The steps are separate so that test
// machines can be left exactly as vkload leaves them.
#pragma once
#include <cstdint>

namespace loader {

// Resizes the loader's block upward in steps until DOS refuses; returns the
// top-of-memory paragraph and the size DOS reported as possible in *avail.
uint16_t measure_memory(uint16_t psp, uint16_t* avail);
// Number of whole segments between the loader's own 16 KB and the
// communication area.
uint16_t low_segments(uint16_t psp);
// Shrinks the loader's block to end at the interpreter's paragraph; 0 or the
// DOS error code.
uint16_t shrink_block(uint16_t psp);
void write_commarea(uint16_t psp, uint16_t top);
// The whole program; returns its exit code: 1 after one of its own
// messages, otherwise the interpreter's (see run).
int vkload(int argc, char** argv);

}  // namespace loader
