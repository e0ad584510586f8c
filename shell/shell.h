// The shell escape: a DOS command run while the top of the interpreter's
// memory block is handed to it. The segments living there are first moved
// down into the free middle of the high area or written to the swap file,
// and are put back when the command has finished.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// Paragraphs the "!" escape and SHELL without a size hand to the command.
constexpr uint16_t SHELL_DEFAULT_PARAS = 10000;

// Runs COMSPEC with "/c" and the command, or COMSPEC alone for an empty
// command, with paras paragraphs given back to DOS meanwhile. T when DOS
// started the command, NIL when it could not or the escape failed.
VK_MAY_EVAL Ref OS_EXEC(const char* command, uint16_t paras);

// Frees the top paras paragraphs of the interpreter's block after saving
// the segments there: 1 when the memory was freed, else 0.
int clrspace(uint16_t paras);
// Grows the block back and puts the saved segments back: 1, or 0 when DOS
// refuses the memory.
VK_MAY_EVAL int swpspace();

// The text after prefix ("COMSPEC=") in the program's environment block,
// or the null reference when no string starts with it.
Ref envlookup(const char* prefix);

// Loads (without echo) and deletes the RETOUCH.L a command left behind.
VK_MAY_EVAL void retouch();
