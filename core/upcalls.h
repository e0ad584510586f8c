// Upcalls: every function that a layer calls in a layer above its own. The
// folders form layers and no include runs upward, yet a Lisp calls upward
// by nature: an error or a warning runs a hook, the printer's hook and the
// reader's macros evaluate, the collector warns, every layer prints. Each
// such function is declared here, once, with the folder that defines it
// and why it is called from below; scripts/check_layers.sh fails on an
// upward call to a function not declared here.
#pragma once
#include "core/catalogue.h"
#include "core/layout.h"
#include "core/staticdata.h"

// Marks a function that may evaluate Lisp, directly or through what it
// calls: eval, an error or warning (whose hook runs), the keyboard
// service, SAVE and RESTORE, and so every allocation that may warn and
// everything that calls one of these and returns. Memory may move during
// the call, so a caller keeps every reference it still needs afterwards in
// a Held slot and reads it back from there. It expands to nothing; it is
// there to be seen where the function is declared (and found with grep);
// scripts/check_may_eval.sh finds a missing mark from the call graph.
#define VK_MAY_EVAL

// ---- Diagnostics: toplevel/diagnostics.cpp. Every layer reports errors
// and warnings; the hooks that take them and the break loop they may enter
// belong to the top level.

// One part of a three-part error: a text, or (when text is null) an object.
struct ErrPart {
  const char* text;
  Ref obj;
};
inline ErrPart etext(const char* t) { return ErrPart{t, NULLREF}; }
inline ErrPart eobj(Ref o) { return ErrPart{nullptr, o}; }

// Error path: the hook's value when a hook handles it; otherwise no return.
VK_MAY_EVAL Ref error(const char* msg);                   // toplevel/: every layer's errors
VK_MAY_EVAL Ref error3(ErrPart a, ErrPart b, ErrPart c);  // toplevel/: errors naming objects
// Warning path: T, or the warning hook's value.
VK_MAY_EVAL Ref warning(const char* msg);  // toplevel/: every layer's warnings
// 1 when the communication area's checksum is intact; else prints msg, 0.
int memsentinel(const char* msg);  // toplevel/: the allocator checks memory before it grows
int memsentinel_intact();          // toplevel/: the same test, nothing printed
// Keyboard-interrupt service (the break loop), run when the flag is set.
VK_MAY_EVAL Ref kbdservice();  // toplevel/: every long loop polls the flag
// The poll of the keyboard-interrupt flag: eval runs it before every list,
// and every input loop that may run on without end runs it each turn.
VK_MAY_EVAL inline void kbdpoll() {
  if (SD.sys.kbdflag == 1) {
    SD.sys.kbdflag = 0;
    kbdservice();
  }
}

// ---- Evaluation: eval/. The printer's hook and the reader's macros
// evaluate; assignment runs through the binding frames the evaluator keeps.

VK_MAY_EVAL Ref eval(Ref x);  // eval/eval.cpp: print hook, read macros, LOAD
// Assignment through the binding frames: 1, or 0 after a warning.
VK_MAY_EVAL int SETATOM(Ref sym, Ref value);   // eval/frames.cpp: SET and SETQQ (symbols/)
VK_MAY_EVAL int SETCONST(Ref sym, Ref value);  // eval/frames.cpp: constants (symbols/)

// ---- Output: printer/printer.cpp. Every layer prints its messages; the
// printer's escapes, column and capture apply to them.

// Raw console output; a line feed is followed by a carriage return.
void conout(uint8_t c);            // printer/: MEMREPORT (memory/) writes past the printer
void PRNTCHR(uint8_t c);           // printer/: one character of a message
void printstr(const char* text);   // printer/: a message text, through PRNTCHR
// Prints any object; quote flag set: strings between double quotes.
// Returns the object, or the print hook's value when the hook printed it.
VK_MAY_EVAL Ref PRNTOBJ(Ref x, int quote);  // printer/: objects in messages
VK_MAY_EVAL void PRNTATOM(Ref x);  // printer/: a symbol in a message
[[noreturn]] void fatal(int code, const char* text);  // printer/: a message, then the end

// ---- The console's "!" escape: shell/escape.cpp. The console line editor
// (reader/) hands a line starting with "!" to the shell escape, which runs
// the rest of it, then loads and deletes a RETOUCH.L the command left.
VK_MAY_EVAL void console_escape(char* line);

// ---- RESTORE: image/. The start-up (toplevel/) restores the image named
// on the command line. Continues the saved run inside its SAVE: returns
// only NIL when the file cannot be opened (after the warning), or, with
// interactive 1, the error path's value when the image is refused. With
// interactive 0 a refused image ends the program.
VK_MAY_EVAL Ref RESTORE(const char* name, int interactive);

// ---- The designator table: builtins/catalogue.cpp. The evaluator (eval/)
// calls builtins through it; the catalogue joins every subsystem's table.

// The entries by designator paragraph (index + 1), filled once per process
// from the constant tables; slot 0 and the slots past the last entry are
// null. Code addresses, not interpreter state.
extern Builtin builtin_entries[MAX_BUILTINS + 1];
// Entry named by a designator whose offset (its low word) is zero, by its
// paragraph, or null when that names none.
inline Builtin builtin_entry(uint16_t paragraph) {
  return paragraph <= uint32_t(MAX_BUILTINS) ? builtin_entries[paragraph] : nullptr;
}
