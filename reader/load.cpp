// LOAD and LOADV: the file name with its double quotes removed, one stream
// for the whole load, and one top-level read per expression, each starting
// on a fresh line of the file.
#include "reader/load.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "printer/printer.h"
#include "reader/console.h"

namespace {

// Longest file name taken in full (a DOS path and then some).
constexpr int NAME_BYTES = 128;

// Copies text without its double quotes: a quote is skipped and the
// character after it copied whatever it is. 0 when the name does not fit.
int stripquotes(const char* text, char* buf) {
  int i = 0, j = 0;
  for (;;) {
    if (text[i] == '"') i++;
    if (j == NAME_BYTES - 1) return 0;
    buf[j++] = text[i];
    if (text[i] == 0) return 1;
    i++;
    if (text[i] == 0) {
      buf[j] = 0;
      return 1;
    }
  }
}

bool is_fin(Ref x) { return is_list_cell(x) && car(x) == ressym(RS_FIN); }

}  // namespace

Ref loadfile(Ref name, int echo) {
  if (tag(name) >= TAG_NODE) return error("***> LOAD or LOADV: argument not atomic.\n");
  if (tag(name) != TAG_STRING) return error("***> LOAD or LOADV: arg not a string.\n");
  char buf[NAME_BYTES];
  if (!stripquotes(host_ptr(str::chars(name)), buf)) {
    printstr("unable to open ");
    printstr(host_ptr(str::chars(name)));
    printstr("\n");
    return NIL;
  }
  int n = makestrm(buf);
  if (n == 0) return NIL;
  own_stream(n, 0);
  Ref strm = SD.st.table[n];
  wr16(strm, fcb::LINENO, 0);
  const ArgMark saved;
  for (;;) {
    initstrm(n, buf);
    SD.sym.lexlevel = 0;
    Ref x = readstream(n);
    SD.sym.lexlevel = 0;
    if (is_fin(x)) break;
    Ref v = eval(x);
    if (echo) {
      PRNTOBJ(v, 0);
      PRNTCHR('\n');
    }
    saved.reset();
  }
  closestrm(n);
  return T;
}
