// Conventional memory of the simulated PC: one arena of 1 MB + 64 KB mapped
// at a fixed virtual address, so that a paragraph:offset pair names the same
// byte in every process of this build.
#pragma once
#include <cstdint>

// Above the window in which the kernel places the heap of a non-PIE program
// (up to 1 GB past its end), below 2 GB so that addresses stay immediates.
constexpr uintptr_t ARENA_ADDR = 0x60000000u;
constexpr uint32_t ARENA_SIZE = 0x110000u;
// Zero bytes mapped read-only just above the arena (dos/arena.cpp).
constexpr uint32_t ARENA_GUARD = 4096;

// Byte at linear address seg * 16 + off of the simulated machine.
inline uint8_t* arena_at(uint32_t linear) {
  return reinterpret_cast<uint8_t*>(ARENA_ADDR + linear);
}
inline uint8_t* para_ptr(uint16_t seg) { return arena_at(uint32_t(seg) << 4); }
