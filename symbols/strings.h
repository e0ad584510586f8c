// String helpers used across the system.
#pragma once
#include "memory/layout.h"

Ref textstr(const char* text);  // new string object holding text, protected
