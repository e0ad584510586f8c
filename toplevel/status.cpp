// STATUS: the numbered system variables (hooks, switches and labels in
// slots 0-14, the current directory, counters, the search list, the float
// format, the newest frame and the free node count), read and set by number.
#include "toplevel/status.h"
#include <cstring>
#include "eval/control.h"
#include "memory/cells.h"
#include "symbols/lists.h"
#include "symbols/strings.h"
#include "core/upcalls.h"
#include "core/attention.h"
#include "core/staticdata.h"

namespace {

constexpr int FLOATFMT_CHARS = int(sizeof(PrinterState::floatfmt)) - 1;

int32_t* counter(int n) {
  switch (n) {
    case 200: return &SD.sys.breaklevel;
    case 201: return &SD.pr.column;
    default: return &SD.sys.spare;
  }
}

Ref read_status(int n) {
  if (n >= 0 && n < ST_CONT_PROMPT) return SD.sys.status[n];
  switch (n) {
    case 100: return SD.sym.curdir;
    case 200: case 201: case 202: return mkinteger(*counter(n));
    case 400: return SD.sym.searchlist;
    case 500: return textstr(SD.pr.floatfmt);
    case 1000: return SD.ev.topframe;
    case 1001: return mkinteger(SD.mem.node_count);
  }
  return error("***> STATUS: unimplemented case.\n");
}

// The requirement on the value of each range of numbers, with its message.
bool value_fits(int n, Ref v, const char** msg) {
  uint8_t t = tag(v);
  if (n >= 100 && n <= 199) {
    *msg = "***> STATUS: 2nd arg must be a symbol.\n";
    return t == TAG_SYMBOL;
  }
  if (n >= 200 && n <= 299) {
    *msg = "***> STATUS: 2nd arg must be an integer.\n";
    return t == TAG_INTEGER;
  }
  if (n >= 300 && n <= 399) {
    *msg = "***> STATUS: 2nd arg must be a flonum.\n";
    return t == TAG_FLOAT;
  }
  if (n >= 400 && n <= 499) {
    *msg = "***> STATUS: 2nd arg must not be atomic.\n";
    return is_list_cell(v);
  }
  if (n >= 500 && n <= 599) {
    *msg = "***> STATUS: 2nd arg must be a string.\n";
    return t == TAG_STRING;
  }
  return true;
}

Ref set_status(int n, Ref v) {
  if (n < 0) return error("***> STATUS: 1st arg must be >= 0\n");
  if (n < ST_SLOTS) {
    if (n == ST_EVAL_HOOK) SD.ev.hookset = 1;  // a running hook keeps what it set
    SD.sys.status[n] = v;
    if (n == ST_EVAL_HOOK) raise_eval_attention();
    DEACTIVE(v);
    return v;
  }
  if (n < 100) return error("***> STATUS: illegal value.\n");
  const char* msg = nullptr;
  if (!value_fits(n, v, &msg)) return error(msg);
  switch (n) {
    case 100:
      SD.sym.curdir = v;
      return v;
    case 200: case 201: case 202:
      *counter(n) = int_value(v);
      return v;
    case 400:
      SD.sym.searchlist = v;
      DEACTIVE(v);
      return v;
    case 500:
      // Longer texts are cut to what the format buffer holds.
      std::strncpy(SD.pr.floatfmt, host_ptr(str::chars(v)), FLOATFMT_CHARS);
      SD.pr.floatfmt[FLOATFMT_CHARS] = 0;
      return T;
  }
  if ((n > 100 && n < 200) || (n > 400 && n < 600))
    return error("***> status: unimplemented case.\n");
  return error("***> STATUS: unimplemented case.\n");
}

}  // namespace

Ref STATUS(Ref args) {
  Ref a = first(args);
  if (tag(a) != TAG_INTEGER) return error("***> STATUS: 1st arg must be an integer.\n");
  int n = int16_t(uint16_t(int_value(a)));
  Ref more = rest(args);
  if (!is_list_cell(more)) return read_status(n);
  return set_status(n, car(more));
}
