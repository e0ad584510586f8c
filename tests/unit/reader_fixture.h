// Shared helpers of the stream, console, scanner and reader tests: an
// interpreter booted as start-up leaves it (system tables made) in a fresh
// temporary directory with the console captured, fixture files, and a
// printed form of data that does not depend on the printer.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dos/testhooks.h"
#include "memory/cells.h"
#include "memory/ressyms.h"
#include "core/layout.h"
#include "symbols/symtab.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "support/machine.h"
#include "support/tempdir.h"
#include "symbols/sysatoms.h"
#include "core/staticdata.h"
#include "toplevel/startup.h"

namespace rtest {

inline void boot_lisp() {
  ASSERT_TRUE(enter_temp_dir("vkreader"));
  ASSERT_TRUE(boot_machine());
  dos::test::capture_console(true);
  startup();
  INITOTHR();
  INITKEYS();
  INITLKEY();
  INITTYPE();
  dos::test::take_output();
}

inline void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream f(name, std::ios::binary);
  f << bytes;
}

inline bool file_exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

inline std::string output() { return dos::test::take_output(); }
// The output with carriage returns removed, as a transcript shows it.
inline std::string screen() {
  std::string out = output(), r;
  for (char c : out)
    if (c != '\r') r += c;
  return r;
}

// Opens a stream on a fixture file holding text, ready for a new read.
inline int stream_on(const std::string& text, const char* name = "in.l") {
  write_file(name, text);
  int n = makestrm(name);
  EXPECT_NE(n, 0);
  wr16(streamref(n), fcb::LINENO, 0);
  initstrm(n, name);
  return n;
}

// A list of the items, made of new nodes.
inline Ref list(std::initializer_list<Ref> items) {
  Ref l = NIL;
  for (auto it = std::rbegin(items); it != std::rend(items); ++it) {
    Ref n = popnode();
    set_car(n, *it);
    set_cdr(n, l);
    l = n;
  }
  return l;
}

// Makes errors return their message instead of entering the break loop: the
// error hook becomes a function (LAMBDA (M) M).
inline void errors_return_message() {
  Ref hook = LOOKSYM("ERRHOOK");
  Ref m = LOOKSYM("M");
  atom::set_function(hook, list({ressym(RS_LAMBDA), list({m}), m}));
  SD.sys.status[ST_ERROR_HOOK] = hook;
}

inline std::string pname(Ref sym) {
  Ref d = dynamic_of(sym);
  return host_ptr(str::chars(atom::pname(d)));
}

// (A B . C), 12, 1.5, "text", reserved names; <tag n> for anything else.
inline std::string show(Ref x) {
  std::ostringstream o;
  uint8_t t = tag(x);
  if (t < TAG_SYMBOL) {
    o << RESSYM_NAMES[t];
  } else if (t == TAG_SYMBOL) {
    o << pname(x);
  } else if (t == TAG_INTEGER) {
    o << int_value(x);
  } else if (t == TAG_FLOAT) {
    o << float_value(x);
  } else if (t == TAG_STRING) {
    o << '"' << host_ptr(str::chars(x)) << '"';
  } else if (t == TAG_NODE) {
    o << '(';
    for (Ref p = x;; p = cdr(p)) {
      o << show(car(p));
      Ref next = cdr(p);
      if (next == NIL) break;
      if (tag(next) != TAG_NODE) {
        o << " . " << show(next);
        break;
      }
      o << ' ';
    }
    o << ')';
  } else {
    o << "<tag " << int(t) << '>';
  }
  return o.str();
}

}  // namespace rtest
