// The printer: character output with escapes, column count and capture;
// printed forms of every object.
#pragma once
#include "memory/layout.h"

void PRNTCHR(uint8_t c);
void PRNTOBJ(Ref x, int quote);  // quote flag set: strings in quotes, escapes
void PRNTNL();                   // a newline
void PRINT(Ref x);               // newline, the object with the quote flag, one blank
void prntint(int32_t n);         // decimal followed by one blank
void TABTO(int col);
void BEEP();
int32_t FLATSIZE(Ref x);
