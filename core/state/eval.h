// Evaluator state kept in the static-data record: the environment stack,
// the argument stack, the values carried by transfers and the
// multiple-value register.
#pragma once
#include "core/layout.h"

constexpr int MV_SLOTS = 40;

struct EvalState {
  RefWord topframe;   // newest environment frame, null when none
  uint16_t framecount;
  RefWord argbase;    // SS:0
  RefWord argtop;     // first free argument-stack slot
  RefWord throwval;   // value carried by THROW
  RefWord transval;   // value carried by RETURN and GO
  uint16_t resume_code;  // code handed to a resumed frame
  RefWord mv[MV_SLOTS];
  int16_t mvcount;    // valid slots, 0 to MV_SLOTS
  int16_t mvpresent;  // 1 when VALUES-LIST set the register
  uint16_t reserve;   // stack-region bytes held back for out-of-stack reports
  uint16_t heldtop;   // held slots in use (core/stack.h)
  uint16_t hookset;   // 1 once STATUS set the eval hook since the hook was called
};
