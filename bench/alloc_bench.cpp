// Allocation benchmark: cells per second on the default machine after a
// normal start-up, collections included. Two workloads, each keeping a small
// live set of a few hundred objects while everything else becomes garbage:
// bare nodes, and a mix of integers, strings of 0 to 96 characters and
// three-element lists. Then the machine is filled with one live list until
// node space can grow no further, and a full collection of it is timed.
//
//   alloc_bench [million-cells]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "dos/testhooks.h"
#include "memory/cells.h"
#include "memory/collector.h"
#include "support/machine.h"
#include "core/staticdata.h"
#include "toplevel/startup.h"

namespace {

constexpr int LIVE = 300;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One object of the mixed workload; returns the cells it took.
long make_mixed(Ref* slot, long round) {
  switch (round % 3) {
    case 0:
      *slot = mkinteger(int32_t(round));
      return 1;
    case 1:
      *slot = mkstring(int32_t(round % 97));
      return 1;
    default: {
      Ref c = mkinteger(3), b = mkinteger(2), a = mkinteger(1);
      Ref l3 = popnode(), l2 = popnode(), l1 = popnode();
      set_car(l3, c);
      set_car(l2, b);
      set_cdr(l2, l3);
      set_car(l1, a);
      set_cdr(l1, l2);
      for (Ref x : {a, b, c, l2, l3}) clear_active(x);
      *slot = l1;
      return 6;
    }
  }
}

long make_node(Ref* slot, long) {
  *slot = popnode();
  return 1;
}

// Replaces the live objects round-robin until `cells` cells were taken.
void run(const char* name, long cells, long (*make)(Ref*, long)) {
  Ref live[LIVE];
  long taken = 0, round = 0;
  for (Ref& r : live) taken += make(&r, round++);
  auto t0 = std::chrono::steady_clock::now();
  for (taken = 0; taken < cells; round++) {
    Ref* slot = &live[round % LIVE];
    clear_active(*slot);
    taken += make(slot, round);
  }
  double s = seconds_since(t0);
  std::printf("%-6s %ld cells in %.3f s: %.1f million cells/s (%d node segments)\n", name, taken,
              s, taken / s / 1e6, SD.mem.nodes_requests);
  for (Ref r : live) clear_active(r);
}

// Fills node space with one list, held by its active head, until no segment
// is left to grow by, then times collections of the full machine.
void full_collection() {
  Ref head = popnode();
  long live = 1;
  while (!(SD.mem.nfree <= 16 && SD.mem.node_count < 500)) {
    Ref n = popnode();
    set_cdr(n, head);
    clear_active(head);
    head = n;
    live++;
  }
  constexpr int ROUNDS = 20;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < ROUNDS; i++) {
    Ref r = gc();  // the free count, a new integer, or NIL
    if (r != NIL) clear_active(r);
  }
  double s = seconds_since(t0);
  std::printf("full   collection of %ld live cells in %d node segments: %.2f ms\n", live,
              SD.mem.nodes_requests, s / ROUNDS * 1e3);
  clear_active(head);
}

}  // namespace

int main(int argc, char** argv) {
  long cells = (argc > 1 ? std::atol(argv[1]) : 20) * 1000000L;
  if (!boot_machine()) return 1;
  dos::test::capture_console(true);
  startup();
  dos::test::take_output();
  dos::test::capture_console(false);  // a fatal message must be seen
  run("nodes", cells, make_node);
  run("mixed", cells, make_mixed);
  full_collection();
  return 0;
}
