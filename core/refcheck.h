// The reference-checking build (VESKAN_CHECK_REFS): a Ref carries, besides
// its 32-bit value, the move epoch it was taken in. The epoch counts the
// points where memory may move (a list evaluated, a hook, an error or a
// warning, LOAD, a read macro, a drill move, a restore); a reference into
// a segment used after such a point stops the program, naming the line of
// the use and the call across which it was kept. A reference read from
// memory (the arena, the static data, a Held slot) is taken afresh.
// References into what never moves (null, the static data with the
// reserved symbols, the stack region, the communication area) are never
// stale. What lies in memory stays four raw bytes (RefWord), so object
// layouts, the static data and images are those of the normal build.
// Included by core/ref.h only.
#pragma once
#include <cstdint>
#include <cstddef>
#include <type_traits>
#include "dos/arena.h"
#include "core/memmap.h"

// Move epoch: host state of the checking build, not interpreter state (a
// restore sets it past the saved run's, see image/). Epoch 0 marks a
// constant (a Ref made at compile time, or a zeroed global): never stale.
inline uint32_t ref_epoch = 1;
// Where memory may have moved, per epoch (a ring): the return address of
// the routine that reached the point, named in the report.
constexpr uint32_t REF_MOVE_SITES = 4096;
inline void* ref_move_sites[REF_MOVE_SITES];

// Reports the use of a stale reference (value, taken in epoch) and ends
// the program; the use is where this call returns to.
[[noreturn, gnu::noinline, gnu::cold]] void ref_stale(uint32_t value, uint32_t epoch);
// The same for a host pointer into the arena (linear address, epoch).
[[noreturn, gnu::noinline, gnu::cold]] void ref_stale_pointer(uint32_t linear, uint32_t epoch);

// True for a linear address of what never moves.
constexpr bool linear_fixed(uint32_t lin) {
  return lin == 0 || (lin >= uint32_t(COMM_PARA) << 4 && lin < uint32_t(STACK_END_PARA) << 4);
}
// True for a reference to something that never moves.
constexpr bool ref_fixed(uint32_t v) {
  return v == 0 || linear_fixed(((v >> 16) << 4) + (v & 0xFFFF));
}

class Ref {
 public:
  Ref() = default;
  // Taken now: a value read from memory or computed; at compile time a
  // constant.
  constexpr Ref(uint32_t v) : v_(v), e_(std::is_constant_evaluated() ? 0 : ref_epoch) {}
  // Every use (a decode, a comparison, a store) goes through here.
  [[gnu::always_inline]] constexpr operator uint32_t() const {
    if (!std::is_constant_evaluated() && __builtin_expect(e_ != ref_epoch, 0) && e_ != 0 &&
        !ref_fixed(v_))
      ref_stale(v_, e_);
    return v_;
  }
  Ref& operator+=(uint32_t d) { *this = Ref(uint32_t(*this) + d); return *this; }
  Ref& operator-=(uint32_t d) { *this = Ref(uint32_t(*this) - d); return *this; }

 private:
  uint32_t v_;
  uint32_t e_;
};

// A reference as it lies in the static data: four raw bytes, read as a
// fresh Ref, written from a checked one.
class RefWord {
 public:
  RefWord() = default;
  constexpr explicit RefWord(Ref r) : v_(r) {}
  RefWord& operator=(Ref r) { v_ = r; return *this; }
  operator Ref() const { return Ref(v_); }
  operator uint32_t() const { return v_; }
  RefWord& operator+=(uint32_t d) { v_ += d; return *this; }
  RefWord& operator-=(uint32_t d) { v_ -= d; return *this; }

 private:
  uint32_t v_;
};
static_assert(sizeof(RefWord) == 4 && std::is_trivially_copyable_v<RefWord>);
static_assert(std::is_trivially_copyable_v<Ref>);

// A host pointer into the arena (what P and str::chars give), carrying the
// epoch it was taken in like a Ref: indexing, arithmetic and comparison keep
// the checked type; every dereference, and the conversion to void* for
// memcpy-style calls, checks the epoch. No implicit conversion to T*: a
// routine that must have one takes host_ptr(p), checked at that point.
template <class T>
class ArenaPtr {
 public:
  ArenaPtr() = default;
  explicit ArenaPtr(T* p) : p_(p), e_(ref_epoch) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ArenaPtr(ArenaPtr<U> o) : p_(o.unchecked_()), e_(o.epoch_()) {}

  [[gnu::always_inline]] T* raw() const {
    if (__builtin_expect(e_ != ref_epoch, 0) && e_ != 0 &&
        !linear_fixed(uint32_t(reinterpret_cast<uintptr_t>(p_) - ARENA_ADDR)))
      ref_stale_pointer(uint32_t(reinterpret_cast<uintptr_t>(p_) - ARENA_ADDR), e_);
    return p_;
  }
  [[gnu::always_inline]] operator std::conditional_t<std::is_const_v<T>, const void*, void*>() const {
    return raw();
  }
  [[gnu::always_inline]] T& operator[](std::ptrdiff_t i) const { return raw()[i]; }
  [[gnu::always_inline]] T& operator*() const { return *raw(); }

  ArenaPtr operator+(std::ptrdiff_t d) const { return with(p_ + d); }
  ArenaPtr operator-(std::ptrdiff_t d) const { return with(p_ - d); }
  std::ptrdiff_t operator-(ArenaPtr o) const { return raw() - o.raw(); }
  ArenaPtr& operator+=(std::ptrdiff_t d) { p_ += d; return *this; }
  ArenaPtr& operator-=(std::ptrdiff_t d) { p_ -= d; return *this; }
  ArenaPtr& operator++() { ++p_; return *this; }
  ArenaPtr operator++(int) { ArenaPtr o = *this; ++p_; return o; }
  ArenaPtr& operator--() { --p_; return *this; }
  ArenaPtr operator--(int) { ArenaPtr o = *this; --p_; return o; }
  bool operator==(ArenaPtr o) const { return raw() == o.raw(); }
  bool operator!=(ArenaPtr o) const { return raw() != o.raw(); }
  bool operator<(ArenaPtr o) const { return raw() < o.raw(); }
  bool operator<=(ArenaPtr o) const { return raw() <= o.raw(); }
  bool operator>(ArenaPtr o) const { return raw() > o.raw(); }
  bool operator>=(ArenaPtr o) const { return raw() >= o.raw(); }

  T* unchecked_() const { return p_; }
  uint32_t epoch_() const { return e_; }

 private:
  ArenaPtr with(T* p) const { ArenaPtr o = *this; o.p_ = p; return o; }
  T* p_;
  uint32_t e_;
};
template <class T>
[[gnu::always_inline]] inline T* host_ptr(ArenaPtr<T> p) { return p.raw(); }
template <class To, class T>
ArenaPtr<To> arena_cast(ArenaPtr<T> p) { return ArenaPtr<To>(reinterpret_cast<To*>(p.raw())); }

constexpr bool REFS_CHECKED = true;

// A point where memory may move: every reference into a segment taken
// before it is stale after it.
[[gnu::always_inline]] inline void memory_may_move() {
  uint32_t e = ++ref_epoch;
  if (e == 0) e = ref_epoch = 1;
  ref_move_sites[e % REF_MOVE_SITES] = __builtin_return_address(0);
}

// The move epoch a SAVE records (carried by the saved native stack), and
// the restore that continues the saved run: every reference the resumed
// activations hold is older than the epoch after it.
inline uint32_t move_epoch() { return ref_epoch; }
inline void memory_moved_by_restore(uint32_t saved) {
  if (ref_epoch < saved) ref_epoch = saved;
  memory_may_move();
}
