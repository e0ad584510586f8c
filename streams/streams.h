// Streams: the 20-slot table of file control blocks, making, preparing and
// closing streams.
#pragma once
#include "core/layout.h"

void streaminit();
int makestrm(const char* name);           // stream number, or 0 when none could be made
void initstrm(int n, const char* name);   // prepares the fcb for a new read
void closestrm(int n);
int fexists(const char* name);
void seekend(int n);
int isstream(Ref r);

// The fcb of stream n, or null for a free slot or a number out of range.
Ref streamref(int n);
// The text that names the console stream.
constexpr const char* CONSOLE_NAME = "CONSOLE";
