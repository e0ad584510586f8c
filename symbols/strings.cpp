// String helpers: textstr, strjoin, strjoin_list, substr, LSTRCMP, LSTRLEN, stripch and
// prstring.
#include "symbols/strings.h"
#include <cstring>
#include "core/upcalls.h"
#include "core/stack.h"
#include "memory/cells.h"

namespace {

// The string object behind x: x itself, a symbol's print name, or null.
Ref stringof(Ref x) {
  if (tag(x) == TAG_SYMBOL) x = atom::pname(dynamic_of(x));
  return tag(x) == TAG_STRING ? x : NULLREF;
}

}  // namespace

const char* textof(Ref x) {
  Ref s = stringof(x);
  return s ? host_ptr(str::chars(s)) : "";
}

Ref rawtext(const char* text) {
  int32_t n = int32_t(std::strlen(text));
  Ref s = mkstring(n);
  std::memcpy(str::chars(s), text, size_t(n) + 1);
  return s;
}

Ref textstr(const char* text) { return protect(rawtext(text)); }

Ref strjoin(Ref a, Ref b) {
  Ref sa = stringof(a), sb = stringof(b);
  size_t la = std::strlen(textof(a)), lb = std::strlen(textof(b));
  uint32_t room = (sa ? str::hunksize(sa) : 0) + (sb ? str::hunksize(sb) : 0);
  if (room < la + lb) room = uint32_t(la + lb);
  Ref r = mkstring(int32_t(room));
  ArenaPtr<char> d = str::chars(r);
  std::memcpy(d, textof(a), la);
  std::memcpy(d + la, textof(b), lb);
  d[la + lb] = 0;
  return protect(r);
}

// One string for the whole list: joining the elements pair by pair would
// make a string per element, each sized by the hunks before it, and hunk
// space is given back only when nodes run out.
Ref strjoin_list(Ref l) {
  size_t n = 0;
  for (Ref p = l; is_list_cell(p); p = cdr(p)) n += std::strlen(textof(car(p)));
  Ref r = mkstring(int32_t(n));
  ArenaPtr<char> d = str::chars(r);
  for (Ref p = l; is_list_cell(p); p = cdr(p)) {
    size_t k = std::strlen(textof(car(p)));
    std::memcpy(d, textof(car(p)), k);
    d += k;
  }
  *d = 0;
  return protect(r);
}

Ref substr(Ref s, int32_t i, int32_t j) {
  int32_t len = int32_t(std::strlen(textof(s)));
  if (i < 0) i = 0;
  if (j > len - 1) j = len - 1;
  int32_t n = j >= i ? j - i + 1 : 0;
  Ref r = mkstring(n);
  if (n > 0) std::memcpy(str::chars(r), textof(s) + i, size_t(n));
  str::chars(r)[n] = 0;
  return protect(r);
}

int16_t LSTRCMP(Ref a, Ref b) {
  Ref sa = stringof(a);
  if (!sa) {
    warning("***> LSTRCMP(): illegal 1st arg\n");
    return 0;
  }
  Ref sb = stringof(b);
  if (!sb) {
    warning("***> LSTRCMP(): illegal 2nd arg\n");
    return 0;
  }
  int d = textcmp(host_ptr(str::chars(sa)), host_ptr(str::chars(sb)));
  return int16_t(d > 0 ? 1 : d < 0 ? -1 : 0);
}

int32_t LSTRLEN(Ref x) {
  Ref s = stringof(x);
  if (!s) {
    warning("***> LSTRLEN(): bad argument.\n");
    return 0;
  }
  return int32_t(std::strlen(host_ptr(str::chars(s))));
}

void stripch(char* text, char c, int32_t n) {
  int32_t r = 0, w = 0;
  for (int32_t step = 0; step < n; step++) {
    char ch = text[r];
    if (ch == c && ch != 0) ch = text[++r];
    text[w++] = ch;
    if (ch == 0) return;
    r++;
  }
  // Step limit reached: when characters were removed, the text is cut
  // where the copy stopped.
  if (w < r) text[w] = 0;
}

void prstring(Ref s) {
  if (tag(s) != TAG_STRING) return;
  for (uint32_t i = 0;; i++) {
    uint8_t c = rd8(str::text(s), i);
    if (!c) break;
    PRNTCHR(c);
  }
}
