// The printer: character output with escapes, column count and capture;
// printed forms of every object (PRNTCHR, PRNTOBJ and PRNTATOM, which
// diagnostics use from any layer, are declared in core/upcalls.h).
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/stack.h"

// Printer state at start-up: column 0, no escape pending, no capture.
// Runs before anything is printed (the float format is set with the other
// system variables).
void INITPRNT();
VK_MAY_EVAL void PRNTLIST(Ref x, int quote);
VK_MAY_EVAL void PRNTPATH(Ref s, int full, int space, int slash);
VK_MAY_EVAL void PRNTRSWD(int tag);                              // reserved name and a blank
void PRNTNL();                   // a newline
VK_MAY_EVAL void PRINT(Ref x);               // newline, the object with the quote flag, one blank
void prntint(int32_t n);         // decimal followed by one blank
void prntshort(int16_t n);       // 16-bit decimal followed by one blank
void TABTO(int col);
void BEEP();                     // one bell
void BEEP(int n);                // n bells
VK_MAY_EVAL int32_t FLATSIZE(Ref x);
// New string holding the printed form of x (at most 4095 characters).
VK_MAY_EVAL Ref PRNTSTR(Ref x, int quote);
// Turns capture off, so that output reaches the console again (for loops
// that take over after an aborted print into a string).
void prnt_console();
// Where printed characters go (console or a capture buffer): forms that
// receive non-local transfers save it on entry and put it back when a
// transfer arrives, so a THROW out of a print into a string cannot leave
// the output captured.
// The buffer's string is held in an argument-stack slot (a transfer or a
// restore may arrive in between), so a PrintTarget is taken before the
// frame that is to receive transfers is pushed.
struct PrintTarget {
  uint16_t capture;
  Held capstring;
  int32_t caplen;
};
PrintTarget print_target();
void set_print_target(const PrintTarget& t);
// Text of a float by the float format, into a 40-byte buffer; a format
// that does not convert exactly one double is replaced by "%g ".
void fmtfloat(double v, char buf[40]);
// Hexadecimal digits after leading "0"s and an optional "X"/"x", modulo 2^32.
int32_t HEXVAL(const char* text);
