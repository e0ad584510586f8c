// Conventional memory of the simulated PC: one arena of 1 MB + 64 KB mapped
// at a fixed virtual address, so that a paragraph:offset pair names the same
// byte in every process of this build.
#pragma once
#include <cstdint>

constexpr uintptr_t ARENA_ADDR = 0x40000000u;
constexpr uint32_t ARENA_SIZE = 0x110000u;

// Byte at linear address seg * 16 + off of the simulated machine.
inline uint8_t* arena_at(uint32_t linear) {
  return reinterpret_cast<uint8_t*>(ARENA_ADDR + linear);
}
inline uint8_t* para_ptr(uint16_t seg) { return arena_at(uint32_t(seg) << 4); }
