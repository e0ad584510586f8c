// String helpers used across the system: making, joining and cutting string
// objects, comparing texts and print names, and printing a string's text.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// New string object holding a copy of text. textstr protects the result;
// rawtext leaves it active (a root until it is stored and deactivated).
VK_MAY_EVAL Ref textstr(const char* text);
VK_MAY_EVAL Ref rawtext(const char* text);
// New string: a's text followed by b's (sized by the two hunk sizes).
VK_MAY_EVAL Ref strjoin(Ref a, Ref b);
// New string: the texts of the elements of l (strings or print names)
// one after another, made in one piece.
VK_MAY_EVAL Ref strjoin_list(Ref l);
// New string of the j - i + 1 characters of s starting at index i; the
// range is clipped to the text (an empty string when nothing is left).
VK_MAY_EVAL Ref substr(Ref s, int32_t i, int32_t j);
// Sign of the byte-wise comparison of two strings or print names; warns
// and gives 0 when an argument is neither.
VK_MAY_EVAL int16_t LSTRCMP(Ref a, Ref b);
// Length of a string or print name; warns and gives 0 otherwise.
VK_MAY_EVAL int32_t LSTRLEN(Ref x);
// Removes occurrences of c from text in place (a doubled c leaves one),
// taking at most n steps; the result is always NUL-terminated.
void stripch(char* text, char c, int32_t n);
// Prints a string's text through the character printer, without quotes.
void prstring(Ref s);

// Byte-wise unsigned comparison of two NUL-terminated texts: the difference
// of the first differing bytes, 0 when equal.
inline int textcmp(const char* a, const char* b) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* q = reinterpret_cast<const uint8_t*>(b);
  while (*p && *p == *q) p++, q++;
  return int(*p) - int(*q);
}
// Text of a string object, or of a symbol's print name ("" for neither).
const char* textof(Ref x);
