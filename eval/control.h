// Non-local control: POPUP, THROW and DEACTIVE.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/stack.h"

// Resume codes handed to a resumed frame.
enum ResumeCode : uint16_t { RESUME_CONTINUE = 1, RESUME_BLOCK = 2, RESUME_CATCH = 3 };

[[noreturn]] void POPUP(Ref target, uint16_t code);
VK_MAY_EVAL Ref THROW(Ref label, Ref valueform);  // returns only through the error path
int label_matches(Ref framelabel, Ref label);
// The newest catch or break frame whose label matches label, or null.
Ref throw_target(Ref label);
