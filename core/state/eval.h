// Evaluator state kept in the static-data record: the environment stack,
// the argument stack, the values carried by transfers and the
// multiple-value register.
#pragma once
#include "core/layout.h"

constexpr int MV_SLOTS = 40;

struct EvalState {
  Ref topframe;       // newest environment frame, null when none
  uint16_t framecount;
  Ref argbase;        // SS:0
  Ref argtop;         // first free argument-stack slot
  Ref throwval;       // value carried by THROW
  Ref transval;       // value carried by RETURN and GO
  uint16_t resume_code;  // code handed to a resumed frame
  Ref mv[MV_SLOTS];
  int16_t mvcount;    // valid slots, 0 to MV_SLOTS
  int16_t mvpresent;  // 1 when VALUES-LIST set the register
  uint16_t reserve;   // stack-region bytes held back for out-of-stack reports
};
