// Integer and float arithmetic with contagion: +, -, *, %, the comparison
// driver and the number workers. Integers wrap modulo 2^32; every result is
// a fresh, protected cell.
#include "eval/arith.h"

#include "eval/binder.h"
#include "eval/eval.h"
#include "memory/cells.h"
#include "reader/console.h"
#include "symbols/lists.h"
#include "core/upcalls.h"

namespace {

// Integer cells made one after another, each protected as protect does it
// (the sentinel checked, the cell pushed on the argument stack, its active
// bit clear). A cell taken straight off the free list lay there as the
// sweep leaves it (tag word 34, nothing else set), so its words are
// written once as the finished integer. Between two such cells nothing
// but the cell, the list's head and count and the argument stack is
// written, none of which can change the communication area: the sentinel
// is checked for the first cell and again only after one that came the
// slow way (a collection, a warning and its hook). A run of a known
// number of cells (run) tests the free list's count once for all of them;
// from a cell that cannot be taken the common way on, the run goes on one
// cell at a time.
class IntCells {
 public:
  // The cells of the values v, in order: the last one.
  template <uint32_t N>
  [[gnu::always_inline]] static Ref run(const int32_t (&v)[N]) {
    if (NODES_THE_SLOW_WAY || uint32_t(SD.mem.node_count) < N) return rest(v, 0, false);
    return run_from<0>(v);
  }
  [[gnu::always_inline]] Ref make(int32_t v) {
    uint16_t w;
    Ref c = popnode_take(&w);
    if (c != NULLREF) [[likely]] {
      ArenaPtr<uint8_t> p = P(c);
      constexpr uint16_t word = TAG_INTEGER;
      constexpr uint32_t nil = NIL;
      std::memcpy(p, &word, 2);
      std::memcpy(p + 2, &v, 4);
      std::memcpy(p + 6, &nil, 4);
    } else {
      c = popnode_slow();
      held_ = false;
      ArenaPtr<uint8_t> p = P(c);
      std::memcpy(&w, p, 2);
      w = uint16_t((w & ~(TAG_MASK | ACTIVE_BIT)) | TAG_INTEGER);
      std::memcpy(p, &w, 2);
      std::memcpy(p + 2, &v, 4);
    }
    if (!held_) protect_sentinel(c);
    held_ = true;
    argpush(c);
    return c;
  }

 private:
  template <uint32_t I, uint32_t N>
  [[gnu::always_inline]] static Ref run_from(const int32_t (&v)[N]) {
    uint16_t w;
    Ref c = popnode_take_counted(SD.mem.node_count, SD.mem.node_head, &w);
    if (c == NULLREF) [[unlikely]] return rest(v, I, I > 0);
    ArenaPtr<uint8_t> p = P(c);
    constexpr uint16_t word = TAG_INTEGER;
    constexpr uint32_t nil = NIL;
    std::memcpy(p, &word, 2);
    std::memcpy(p + 2, &v[I], 4);
    std::memcpy(p + 6, &nil, 4);
    if constexpr (I == 0) protect_sentinel(c);
    argpush(c);
    if constexpr (I + 1 < N) {
      return run_from<I + 1>(v);
    } else {
      return c;
    }
  }
  // The run from cell i on, one cell at a time; held: the sentinel held
  // for the cells before.
  template <uint32_t N>
  [[gnu::noinline]] static Ref rest(const int32_t (&v)[N], uint32_t i, bool held) {
    IntCells cells;
    cells.held_ = held;
    Ref c = NULLREF;
    for (; i < N; i++) c = cells.make(v[i]);
    return c;
  }

  bool held_ = false;  // the sentinel held, and only fresh cells and the stack were written since
};
// One fresh integer, protected.
inline Ref mkint(int32_t v) { return IntCells().make(v); }
Ref mkflo(double d) { return protect(mkfloat(d)); }

Ref add(Ref x, Ref y) {
  uint8_t tx = tag(x), ty = tag(y);
  if (tx == TAG_INTEGER) {
    if (ty == TAG_INTEGER) return mkint(wrap_add(int_value(x), int_value(y)));
    if (ty == TAG_FLOAT) return mkflo(double(int_value(x)) + float_value(y));
    return error("***> +: 2nd arg is not a number.\n");
  }
  if (tx == TAG_FLOAT) {
    if (ty == TAG_INTEGER) return mkflo(float_value(x) + double(int_value(y)));
    if (ty == TAG_FLOAT) return mkflo(float_value(x) + float_value(y));
    return error("***> +: 2nd arg is not a number.\n");
  }
  return error("***> +: 1st arg is not a number.\n");
}

Ref negate(Ref x) {
  switch (tag(x)) {
    case TAG_INTEGER: return mkint(int32_t(0u - uint32_t(int_value(x))));
    case TAG_FLOAT: return mkflo(-float_value(x));
    default: return error("***> -: bad 2nd arg.\n");
  }
}

double as_double(Ref x) { return tag(x) == TAG_INTEGER ? double(int_value(x)) : float_value(x); }

// The values of a mixed comparison's operands as doubles: an integer is
// converted to a new float cell, protected as it is made. Both values are
// read before anything is allocated (an allocation may warn, and a warning
// hook evaluates).
void mixed_values(Ref a, Ref b, double* da, double* db) {
  const bool ia = tag(a) == TAG_INTEGER, ib = tag(b) == TAG_INTEGER;
  const double va = ia ? double(int_value(a)) : float_value(a);
  const double vb = ib ? double(int_value(b)) : float_value(b);
  *da = ia ? float_value(mkflo(va)) : va;
  *db = ib ? float_value(mkflo(vb)) : vb;
}

// The three basic comparisons of the driver; both operands are numbers.
bool num_equal(Ref a, Ref b) {
  if (!is_number(a) || !is_number(b)) {
    printstr("***> =: bad argument.\n");
    return false;
  }
  if (tag(a) == TAG_INTEGER && tag(b) == TAG_INTEGER) return int_value(a) == int_value(b);
  double da, db;
  mixed_values(a, b, &da, &db);
  return da == db;
}
bool num_less(Ref a, Ref b) {
  if (tag(a) == TAG_INTEGER && tag(b) == TAG_INTEGER) return int_value(a) < int_value(b);
  double da, db;
  mixed_values(a, b, &da, &db);
  return da < db;
}
bool num_lesseq(Ref a, Ref b) {
  if (tag(a) == TAG_INTEGER && tag(b) == TAG_INTEGER) return int_value(a) <= int_value(b);
  double da, db;
  mixed_values(a, b, &da, &db);
  return da <= db;
}

enum CompareOp { CMP_EQ, CMP_NE, CMP_LT, CMP_LE, CMP_GT, CMP_GE };

// The driver of the six comparisons: each argument against the next. A
// mixed comparison allocates, so the walk is held: at is the cell whose
// car is the previous argument.
Ref compare(Ref args, CompareOp op) {
  const char* notnum = "***> numeric operation: arg not numeric.\n";
  if (!is_number(first(args))) return error(notnum);
  const Held at(args);
  for (Ref p = cdr(args); is_list_cell(p); p = cdr(at.get())) {
    Ref next = car(p);
    if (!is_number(next)) return error(notnum);
    Ref prev = car(at.get());
    bool go_on = true;
    switch (op) {
      case CMP_EQ: go_on = num_equal(prev, next); break;
      case CMP_NE: {
        const Held q(p);
        while (go_on && is_list_cell(q.get())) {
          go_on = !num_equal(car(at.get()), car(q.get()));
          q.set(cdr(q.get()));
        }
        break;
      }
      case CMP_LT: go_on = num_less(prev, next); break;
      case CMP_LE: go_on = num_lesseq(prev, next); break;
      case CMP_GT: go_on = !num_lesseq(prev, next); break;
      case CMP_GE: go_on = !num_less(prev, next); break;
    }
    if (!go_on) return NIL;
    at.set(cdr(at.get()));
  }
  return T;
}

}  // namespace

namespace {

// The rest of a sum or a difference from the first operand that is not a
// number on: the error path may return the error hook's value, which the
// sum goes on from, so the walk and the sum are held across it.
Ref sum_rest(Ref acc, Ref operands, bool subtract) {
  Held sum(acc), at(operands);
  for (; is_list_cell(at.get()); at.set(cdr(at.get()))) {
    Ref x = car(at.get());
    if (subtract) x = negate(x);
    sum.set(add(sum.get(), x));
  }
  return sum.get();
}

// The values of an argument list of integers only, at most INT_RUN of
// them: their count, or -1 for any other list (a float, a non-number, a
// longer list). Read before anything is allocated.
constexpr int INT_RUN = 8;
int integer_values(Ref args, int32_t* vals) {
  int n = 0;
  Ref p = args;
  for (; is_list_cell(p); p = cdr(p)) {
    Ref x = car(p);
    if (n == INT_RUN || tag(x) != TAG_INTEGER) return -1;
    vals[n++] = int_value(x);
  }
  return n;
}

// The values of an argument list of exactly two integers, the common
// case, decoded once: true, or false for any other list.
[[gnu::always_inline]] inline bool two_integers(Ref args, int32_t* a, int32_t* b) {
  ArenaPtr<uint8_t> c = P(args);
  if (!list_tag(c)) return false;
  uint32_t x, more, y, end;
  std::memcpy(&x, c + node::CAR, 4);
  std::memcpy(&more, c + node::CDR, 4);
  ArenaPtr<uint8_t> d = P(more);
  if (!list_tag(d)) return false;
  std::memcpy(&end, d + node::CDR, 4);
  if (end != NIL) return false;
  std::memcpy(&y, d + node::CAR, 4);
  ArenaPtr<uint8_t> px = P(x), py = P(y);
  if ((px[0] & TAG_MASK) != TAG_INTEGER || (py[0] & TAG_MASK) != TAG_INTEGER) return false;
  std::memcpy(a, px + number::VALUE, 4);
  std::memcpy(b, py + number::VALUE, 4);
  return true;
}

}  // namespace

namespace {

// + of any other argument list than two integers.
[[gnu::noinline]] Ref sum_of(Ref args) {
  int32_t vals[INT_RUN];
  int n = integer_values(args, vals);
  if (n >= 0) {
    IntCells cells;
    int32_t acc = 0;
    Ref r = cells.make(0);
    for (int i = 0; i < n; i++) r = cells.make(acc = wrap_add(acc, vals[i]));
    return r;
  }
  Ref acc = mkint(0);
  for (Ref p = args; is_list_cell(p); p = cdr(p)) {
    if (!is_number(car(p))) return sum_rest(acc, p, false);
    acc = add(acc, car(p));
  }
  return acc;
}

// - of any other argument list than two integers.
[[gnu::noinline]] Ref difference_of(Ref args) {
  int32_t vals[INT_RUN];
  int n = integer_values(args, vals);
  if (n == 1) return mkint(int32_t(0u - uint32_t(vals[0])));
  if (n >= 2) {
    IntCells cells;
    int32_t acc = vals[0];
    Ref r = NIL;
    for (int i = 1; i < n; i++) {
      int32_t neg = int32_t(0u - uint32_t(vals[i]));
      cells.make(neg);
      r = cells.make(acc = wrap_add(acc, neg));
    }
    return r;
  }
  if (!is_list_cell(args) || !is_list_cell(cdr(args))) return negate(first(args));
  Ref acc = car(args);
  for (Ref p = cdr(args); is_list_cell(p); p = cdr(p)) {
    if (!is_number(acc) || !is_number(car(p))) return sum_rest(acc, p, true);
    acc = add(acc, negate(car(p)));
  }
  return acc;
}

}  // namespace

// Integers only, the common case: the same cells made in the same order
// as by the general walk (the zero, then one sum per argument), from
// values read beforehand.
Ref PLUS(Ref args) {
  int32_t a, b;
  if (!two_integers(args, &a, &b)) return sum_of(args);
  const int32_t values[] = {0, a, wrap_add(a, b)};
  return IntCells::run(values);
}

// Integers only: for each argument after the first its negation, then
// the difference so far, as the general walk makes them.
Ref MINUS(Ref args) {
  int32_t a, b;
  if (!two_integers(args, &a, &b)) return difference_of(args);
  const int32_t neg = int32_t(0u - uint32_t(b));
  const int32_t values[] = {neg, wrap_add(a, neg)};
  return IntCells::run(values);
}

Ref TIMES(Ref args) {
  Ref a = first(args), b = second(args);
  uint8_t ta = tag(a), tb = tag(b);
  if (ta == TAG_INTEGER) {
    if (tb == TAG_INTEGER) return mkint(int32_t(uint32_t(int_value(a)) * uint32_t(int_value(b))));
    if (tb == TAG_FLOAT) return mkflo(double(int_value(a)) * float_value(b));
    return error("***> *: 2nd arg is not a number.\n");
  }
  if (ta == TAG_FLOAT) {
    if (tb == TAG_INTEGER) return mkflo(float_value(a) * double(int_value(b)));
    if (tb == TAG_FLOAT) return mkflo(float_value(a) * float_value(b));
    return error("***> *: 2nd arg is not a number.\n");
  }
  return error("***> *: 1st arg is not a number.\n");
}

Ref QUOTIENT(Ref args) {
  Ref a = first(args), b = second(args);
  if (!is_number(a)) return error("***> %: 1st arg is not a number.\n");
  if (!is_number(b)) return error("***> %: 2nd arg is not a number.\n");
  return mkflo(as_double(a) / as_double(b));
}

namespace {

// Two integers, the common case, decided here for each comparison: nothing
// is allocated. Anything else goes through the driver.
template <CompareOp op>
Ref compare_entry(Ref args) {
  int32_t a, b;
  if (!two_integers(args, &a, &b)) return compare(args, op);
  bool r = op == CMP_EQ ? a == b : op == CMP_NE ? a != b : op == CMP_LT ? a < b
         : op == CMP_LE ? a <= b : op == CMP_GT ? a > b : a >= b;
  return r ? T : NIL;
}

}  // namespace

Ref NUMEQ(Ref args) { return compare_entry<CMP_EQ>(args); }
Ref NUMNE(Ref args) { return compare_entry<CMP_NE>(args); }
Ref NUMLT(Ref args) { return compare_entry<CMP_LT>(args); }
Ref NUMLE(Ref args) { return compare_entry<CMP_LE>(args); }
Ref NUMGT(Ref args) { return compare_entry<CMP_GT>(args); }
Ref NUMGE(Ref args) { return compare_entry<CMP_GE>(args); }

Ref NUMBERP(Ref x) { return is_number(x) ? T : NIL; }

Ref ZEROP(Ref x) {
  switch (tag(x)) {
    case TAG_FLOAT: return float_value(x) == 0.0 ? T : NIL;
    case TAG_INTEGER: return int_value(x) == 0 ? T : NIL;
    default: return error("***> ZEROP: argument is not numeric.");
  }
}

int32_t intquot(int32_t a, int32_t b) {
  if (b == 0 || a == INT32_MIN) return 0;
  return a / b;
}

int32_t intrem(int32_t a, int32_t b) {
  if (b == 0 || a == INT32_MIN) return 0;
  return a % b;
}

namespace {

// DIV and MOD: both arguments integers, checked first to second.
Ref integer_division(Ref args, const char* bad1, const char* bad2, int32_t (*op)(int32_t, int32_t)) {
  Ref a = first(args), b = second(args);
  if (tag(a) != TAG_INTEGER) return error(bad1);
  if (tag(b) != TAG_INTEGER) return error(bad2);
  return mkint(op(int_value(a), int_value(b)));
}

}  // namespace

Ref DIV(Ref args) {
  return integer_division(args, "***> DIV: 1st arg is not an integer.\n",
                          "***> DIV: 2nd arg is not an integer.\n", intquot);
}

Ref MOD(Ref args) {
  return integer_division(args, "***> MOD: 1st arg is not an integer.\n",
                          "***> MOD: 2nd arg is not an integer.\n", intrem);
}
