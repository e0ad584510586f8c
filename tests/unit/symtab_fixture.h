// Shared helpers of the symbol-table, dcb, directory and printer tests: an
// interpreter booted as start-up leaves it with the system tables made and
// the console captured, and readers of chains and printed text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/testhooks.h"
#include "printer/printer.h"
#include "support/machine.h"
#include "symbols/dcb.h"
#include "symbols/lists.h"
#include "symbols/directories.h"
#include "symbols/strings.h"
#include "symbols/symtab.h"
#include "symbols/sysatoms.h"
#include "core/staticdata.h"
#include "toplevel/startup.h"

namespace stest {

inline void boot() {
  ASSERT_TRUE(boot_machine());
  dos::test::capture_console(true);
  startup();
  // The system symbols live in a directory of their own, which thereby
  // becomes the keyword directory; the root is current again afterwards.
  MCD(GLOBSYM("SYS"));
  INITOTHR();
  INITKEYS();
  INITLKEY();
  INITTYPE();
  CD(SD.sym.root);
  dos::test::take_output();
}

// Console output so far, without the carriage return that follows every
// line feed.
inline std::string out() {
  std::string s = dos::test::take_output(), r;
  for (size_t i = 0; i < s.size(); i++)
    if (!(s[i] == '\r' && i > 0 && s[i - 1] == '\n')) r += s[i];
  return r;
}

inline std::string name(Ref s) { return textof(s); }

// Names in a directory's chain, in chain order.
inline std::vector<std::string> chain(Ref d) {
  std::vector<std::string> v;
  for (Ref h = atom::value(d); is_list_cell(h); h = cdr(h)) v.push_back(name(car(h)));
  return v;
}

// A fresh directory named n in the current directory.
inline Ref mkdir(const char* n) { return MD(GLOBSYM(n)); }

// A fresh directory without the "$" and "$$" entries MD gives it.
inline Ref bare_dir(const char* n) {
  Ref d = mkdir(n);
  atom::set_value(d, NIL);
  atom::set_dcb(d, mkdcb(d));
  return d;
}

// Finds or makes name in directory d, as the scanner does.
inline Ref intern_in(const char* n, Ref d) {
  Ref pos = NULLREF;
  if (FINDATOM(n, &pos, d)) return pos;
  return INTERN(n, pos, d);
}

// What PRNTOBJ sends to the console.
inline std::string printed(Ref x, int quote = 1) {
  out();
  PRNTOBJ(x, quote);
  return out();
}

}  // namespace stest
