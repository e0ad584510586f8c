// Character output and fatal, for the diagnostics of every layer: all
// defined in printer/printer.cpp.
#pragma once
#include "core/layout.h"

void conout(uint8_t c);  // DOS 02h; a line feed is followed by a carriage return
void PRNTCHR(uint8_t c);
void printstr(const char* text);                // through PRNTCHR
// Prints any object; quote flag set: strings between double quotes.
// Returns the object, or the print hook's value when the hook printed it.
Ref PRNTOBJ(Ref x, int quote);
void PRNTATOM(Ref x);                               // symbol, short or full form
[[noreturn]] void fatal(int code, const char* text);
