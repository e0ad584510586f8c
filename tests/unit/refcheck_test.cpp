// The reference-checking build (VESKAN_CHECK_REFS) stops at a planted fault
// and names its line: copies of IF and SETQ, each keeping a reference in a
// local across an evaluating call as the real ones must not. Built with
// the checks only; the normal build has no tests here.
#include <gtest/gtest.h>

#include <string>

#include "core/layout.h"
#include "core/stack.h"
#include "eval/eval.h"
#include "support/evalharness.h"
#include "symbols/lists.h"

#ifdef VESKAN_CHECK_REFS
namespace {

class RefCheck : public ::testing::Test {
 protected:
  void SetUp() override { evh::boot(); }
};

// The report's pattern: a stale reference used on the given line of this file.
std::string used_at(int line) {
  return "stale reference .*used .*refcheck_test\\.cpp:" + std::to_string(line) + " ";
}

// A string's text kept as a host pointer across an evaluation: the text
// lies in a hunk, which may move.
constexpr int TEXT_USE_LINE = __LINE__ + 4;
char planted_text(Ref s, Ref form) {
  ArenaPtr<char> t = str::chars(s);
  eval(form);
  return t[0];  // the planted fault: t is stale here
}

// A pointer into the static data kept across the same evaluation: what
// never moves is never stale.
uint8_t static_data_across(Ref form) {
  ArenaPtr<uint8_t> ds = P(mkref(DS_PARA, 0));
  eval(form);
  return ds[0];
}

// IF with its argument list kept in a local across the test's evaluation.
constexpr int IF_USE_LINE = __LINE__ + 4;
Ref planted_if(Ref args) {
  Ref v = eval(first(args));
  // The planted fault: args is stale here.
  return eval(v != NIL ? second(args) : third(args));
}

// SETQ with the value kept in a local across SET, whose warning runs the
// warning hook.
constexpr int SETQ_USE_LINE = __LINE__ + 10;
Ref planted_setq(Ref pairs) {
  Held p(pairs);
  Ref mark = SD.ev.argtop;
  Ref v = NIL;
  for (; is_list_cell(p.get()); p.set(rest(cdr(p.get())))) {
    SD.ev.argtop = mark;
    v = eval(second(p.get()));
    SET(car(p.get()), v);
  }
  return protect(v);  // the planted fault: v is stale after a warning
}

TEST_F(RefCheck, ReferenceKeptAcrossEvalInIfStopsAtItsUse) {
  Kept args(evh::read("((CAR (QUOTE (1))) (QUOTE YES) (QUOTE NO))"));
  EXPECT_DEATH(planted_if(args), used_at(IF_USE_LINE));
}

TEST_F(RefCheck, ValueKeptAcrossSetInSetqStopsAtItsUse) {
  evh::value("(PUTD 'WH '(LAMBDA (M) 7))");
  evh::value("(STATUS 7 'WH)");
  Kept pairs(evh::read("(5 (LIST 1 2))"));  // 5 is no symbol: SETATOM warns
  EXPECT_DEATH(planted_setq(pairs), used_at(SETQ_USE_LINE));
}

TEST_F(RefCheck, HostPointerKeptAcrossEvalStopsAtItsUse) {
  Kept text(evh::read("\"Text\""));
  Kept form(evh::read("(CAR (QUOTE (1)))"));
  EXPECT_DEATH(planted_text(text, form), "host pointer .*used .*refcheck_test\\.cpp:" + std::to_string(TEXT_USE_LINE) + " ");
  EXPECT_EQ(static_data_across(form), P(mkref(DS_PARA, 0))[0]);
}

// The fixed forms pass the same calls.
TEST_F(RefCheck, TheRealFormsPass) {
  evh::value("(PUTD 'WH '(LAMBDA (M) 7))");
  evh::value("(STATUS 7 'WH)");
  EXPECT_EQ(evh::val("(IF (CAR (QUOTE (1))) (QUOTE YES) (QUOTE NO))"), evh::datum("YES"));
  EXPECT_EQ(evh::val("(SETQ 5 (LIST 1 2))"), evh::datum("(1 2)"));
}

}  // namespace
#endif
