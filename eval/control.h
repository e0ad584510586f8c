// Non-local control: POPUP, THROW and DEACTIVE.
#pragma once
#include "memory/layout.h"

[[noreturn]] void POPUP(Ref target, uint16_t code);
Ref THROW(Ref label, Ref valueform);  // returns only through the error path
void DEACTIVE(Ref x);
int label_matches(Ref framelabel, Ref label);
