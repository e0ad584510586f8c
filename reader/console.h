// Bottom layer of input: the keyboard line editor, file lines, refilling a
// stream's line buffer. Console output and fatal, which every layer
// uses, are declared in core/upcalls.h and defined in printer/.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

uint8_t conkey();        // DOS 07h
VK_MAY_EVAL char* conread(char* buf, int size);
char* fileline(char* buf, int size, uint16_t handle);
VK_MAY_EVAL int fetchline(Ref stream);
