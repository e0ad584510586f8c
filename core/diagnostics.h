// The five ways of delivering a diagnostic, the break loop and the memory
// sentinel, for every layer; defined with the top level (toplevel/).
// Character output and fatal are in core/output.h.
#pragma once
#include "core/layout.h"
#include "core/output.h"
#include "core/staticdata.h"

// One part of a three-part error: a text, or (when text is null) an object.
struct ErrPart {
  const char* text;
  Ref obj;
};
inline ErrPart etext(const char* t) { return ErrPart{t, NULLREF}; }
inline ErrPart eobj(Ref o) { return ErrPart{nullptr, o}; }

// Error path: the hook's value when a hook handles it; otherwise no return.
Ref error(const char* msg);
Ref error3(ErrPart a, ErrPart b, ErrPart c);
// Warning path: T, or the warning hook's value.
Ref warning(const char* msg);
// Plain message: printed, the caller continues.
void plainmsg(const char* msg);
// 1 when the communication area's checksum is intact; else prints msg, 0.
int memsentinel(const char* msg);
[[noreturn]] void LBREAK(Ref m);
// Keyboard-interrupt service run by eval when the flag is set.
Ref kbdservice();
// The poll of the keyboard-interrupt flag: eval runs it before every list,
// and every input loop that may run on without end runs it each turn.
inline void kbdpoll() {
  if (SD.sys.kbdflag == 1) {
    SD.sys.kbdflag = 0;
    kbdservice();
  }
}
