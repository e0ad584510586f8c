// A Lisp session for the evaluator's tests, on top of support/lisp.h: the
// booted interpreter with its initialisation file loaded, in a fresh
// temporary directory, and an error hook that prints the message and
// yields the symbol ERR, so that errors return instead of entering a break
// loop. Texts are read and evaluated datum by datum on the interpreter's
// native stack, and values come back as references.
//
//   evh::boot();
//   EXPECT_EQ(evh::run("(CAR (QUOTE (1 2)))"), "1\n");
#pragma once
#include <string>

#include "core/layout.h"
#include "support/kept.h"

namespace evh {

void boot();
// Reads every datum of text, evaluates each and prints its value with the
// quote flag followed by a line feed; returns the console output
// (messages included, carriage returns removed).
std::string run(const std::string& text);
// The value of the last datum of text (not printed).
Ref value(const std::string& text);
// The last datum of text as read, not evaluated: nothing is evaluated, so
// references the caller holds stay valid.
Ref read(const std::string& text);
// The symbol the reader means by name (created when missing).
Ref sym(const char* name);
// The printed form of x (quote flag set).
std::string show(Ref x);
// Output printed since the last call (carriage returns removed).
std::string output();

}  // namespace evh

namespace evh {
// The printed form of the value of expr, and of a datum as read: tests
// compare values through these, independent of the printer's spacing.
inline std::string val(const std::string& expr) { return show(value(expr)); }
inline std::string datum(const std::string& text) { return show(read(text)); }
// True when the output so far contains piece (the output is consumed).
inline bool said(const std::string& piece) { return output().find(piece) != std::string::npos; }

// An expression and the datum its value must print as.
struct ValueCase {
  const char* expr;
  const char* expect;
};
// Evaluates each expression in turn: its value must be the expected datum
// and nothing may be printed (a gtest expectation per case).
void expect_quiet_values(const ValueCase* cases, size_t n);
template <size_t N>
void expect_quiet_values(const ValueCase (&cases)[N]) { expect_quiet_values(cases, N); }
// Evaluates three runs of the no-argument function run in one evaluation,
// (LIST (run) (run) (run)), each of which ends with the count (GC) gives:
// what a run leaves behind must all be garbage, so each later count is one
// node lower, the integer cell of the count before it (gtest expectations).
void expect_runs_leave_garbage(const char* run);
}  // namespace evh
