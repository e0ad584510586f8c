// References: a 32-bit real-mode far pointer, offset word low and segment
// word high, exactly as it lies in memory. Raw access to the arena through
// references; every field read and write of an object goes through these.
#pragma once
#include <cstdint>
#include <cstring>
#include "dos/arena.h"
#include "core/memmap.h"

// A Ref of the reference-checking build is wider than its four bytes in
// memory: read raw words into uint32_t (rd32, or memcpy into a uint32_t),
// never memcpy into a Ref.
#ifndef VESKAN_CHECK_REFS
typedef uint32_t Ref;
// A reference as it lies in the static data and the arena: four raw bytes.
typedef Ref RefWord;
// A point where memory may move (an evaluation, a hook, a drill move, a
// restore): the checking build counts it, this build pays nothing.
inline void memory_may_move() {}
constexpr bool REFS_CHECKED = false;
// The move epoch a SAVE records, and the restore that continues it.
inline uint32_t move_epoch() { return 0; }
inline void memory_moved_by_restore(uint32_t) {}
// A host pointer into the arena: the raw pointer here, checked like a Ref
// in the checking build. host_ptr gives the raw pointer for a routine
// that cannot evaluate; arena_cast retypes one.
template <class T>
using ArenaPtr = T*;
template <class T>
inline T* host_ptr(T* p) { return p; }
template <class To, class T>
inline To* arena_cast(T* p) { return reinterpret_cast<To*>(p); }
#else
#include "core/refcheck.h"
#endif

constexpr Ref mkref(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 16) | off; }
constexpr uint16_t refseg(Ref r) { return uint16_t(r >> 16); }
constexpr uint16_t refoff(Ref r) { return uint16_t(r & 0xFFFF); }
constexpr Ref NULLREF = 0;

// Linear address of the byte a reference names (segment * 16 + offset).
constexpr uint32_t linear(Ref r) { return (uint32_t(refseg(r)) << 4) + refoff(r); }
inline ArenaPtr<uint8_t> P(Ref r) { return ArenaPtr<uint8_t>(arena_at(linear(r))); }

inline uint16_t rd16(Ref r, uint32_t off) { uint16_t v; std::memcpy(&v, P(r) + off, 2); return v; }
inline void wr16(Ref r, uint32_t off, uint16_t v) { std::memcpy(P(r) + off, &v, 2); }
inline uint32_t rd32(Ref r, uint32_t off) { uint32_t v; std::memcpy(&v, P(r) + off, 4); return v; }
inline void wr32(Ref r, uint32_t off, uint32_t v) { std::memcpy(P(r) + off, &v, 4); }
inline double rdf64(Ref r, uint32_t off) { double v; std::memcpy(&v, P(r) + off, 8); return v; }
inline void wrf64(Ref r, uint32_t off, double v) { std::memcpy(P(r) + off, &v, 8); }
inline uint8_t rd8(Ref r, uint32_t off) { return P(r)[off]; }
inline void wr8(Ref r, uint32_t off, uint8_t v) { P(r)[off] = v; }

// The address of a reference into the stack region (the argument stack,
// the frames), whose segment word is always the region's own.
inline uint8_t* stack_at(Ref r) { return arena_at((uint32_t(SS_PARA) << 4) + refoff(r)); }

// Adds bytes as 16-bit words (count / 2 words, remainder ignored), wrapping.
// Four words at a time: the even and the odd words of each eight bytes go
// into the two 32-bit halves of a sum, which cannot carry from one half into
// the other within 2^15 turns; the halves are folded every 2^15 turns.
inline uint16_t wordsum(Ref r, uint32_t bytes) {
  const uint8_t* p = host_ptr(P(r));
  constexpr uint64_t LANES = 0x0000FFFF0000FFFFull;
  uint32_t s = 0;
  for (uint32_t quads = bytes / 8; quads > 0;) {
    uint32_t n = quads < (1u << 15) ? quads : (1u << 15);
    quads -= n;
    uint64_t sum = 0;
    for (const uint8_t* end = p + 8 * n; p != end; p += 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      sum += (v & LANES) + ((v >> 16) & LANES);
    }
    s += uint32_t(sum) + uint32_t(sum >> 32);
  }
  for (uint32_t words = (bytes % 8) / 2; words > 0; words--, p += 2) {
    uint16_t w;
    std::memcpy(&w, p, 2);
    s += w;
  }
  return uint16_t(s);
}
// Record checksum in the last word of an n-byte record.
inline void integset(Ref r, uint32_t n) { wr16(r, n - 2, wordsum(r, n - 2)); }
inline int integchk(Ref r, uint32_t n) { return wordsum(r, n - 2) == rd16(r, n - 2) ? 1 : 0; }
