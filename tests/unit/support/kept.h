// A reference a test keeps across evaluations, warnings or a drill: in a
// host root (core/roots.h), so that the collector keeps what it names and a
// drill or a restore translates it; read afresh at each use.
//
//   Kept l(evh::value("(LIST 1 2)"));
//   evh::run("(GC)");
//   EXPECT_EQ(car(l), ...);
#pragma once
#include "core/layout.h"
#include "core/roots.h"

class Kept {
 public:
  explicit Kept(Ref x) : slot_(x) { add_host_root(&slot_); }
  ~Kept() { remove_host_root(&slot_); }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  Kept& operator=(Ref x) {
    slot_ = x;
    return *this;
  }
  operator Ref() const { return slot_; }
#ifdef VESKAN_CHECK_REFS
  operator uint32_t() const { return slot_; }  // for comparisons, as RefWord
#endif
  Ref get() const { return slot_; }

 private:
  RefWord slot_;
};
